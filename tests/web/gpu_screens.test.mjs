// Every screen of tests/snapshots/screens.txt, reached in Debian's chromium
// on a phone as a player reaches it (touches, real time), drawn with WebGL 2
// (SwiftShader) and held against the software rasteriser's picture of the
// same draw list, in English. The limits are those of the desktop's
// comparison (tests/render/gpu_compare_test.sh): no more than 2.5% of pixels
// more than 8 levels apart, none more than 100.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { devices } from 'playwright-core';
import { firstFrame, launchChromium, serveSite, siteFolder } from './site.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const snapshots = join(here, '..', 'snapshots');
const screenshots = join(process.env.QUORVANE_SCREENSHOTS ?? join(siteFolder, '..', 'screenshots'), 'gpu');
const kStoreKey = 'QuorvaneRoom.preferences';

// NAME SCENE [store:FILE] COMMANDS, as the snapshot test reads them.
const screens = readFileSync(join(snapshots, 'screens.txt'), 'utf8').split('\n')
  .filter((line) => /^[a-z0-9_]+\s/.test(line))
  .map((line) => {
    const [name, scene, ...rest] = line.trim().split(/\s+/);
    let store = null;
    let size = null;
    // Leading options, as the snapshot test reads them: store:FILE, size:WxH.
    while (/^(store|size):/.test(rest[0] ?? '')) {
      const [option, value] = rest.shift().split(':');
      if (option === 'store') store = readFileSync(join(snapshots, 'stores', value), 'utf8');
      else size = value.split('x').map(Number);
    }
    const commands = rest.join(' ');
    return { name, scene, store, size, commands: commands.split(';').map((command) => command.trim().split(/\s+/)) };
  });

let site;
let browser;

before(async () => {
  mkdirSync(screenshots, { recursive: true });
  site = await serveSite();
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await site?.close();
});

// A touch at the object's centre once a touch there reaches it (a button)
// or, for what is no button (a touch that does nothing), once it shows. A
// button that only shows is not enough: a button of another wall shows but
// a touch at its place reaches what lies there on this wall.
async function tap(page, name, timeout = 20000) {
  await page.waitForFunction((object) => {
    const seen = window.quorvane.inspect(object);
    return seen.button ? seen.reachable : (seen.visible && typeof seen.x === 'number');
  }, name, { timeout }).catch(() => assert.fail(`${name} never became touchable`));
  const { x, y } = await page.evaluate((object) => window.quorvane.inspect(object), name);
  await page.touchscreen.tap(x, y);
}

// Played in real time, a screen whose waits add up to minutes of game time
// (the story's long timer) is left to the desktop's comparison, gpu.NAME.
const kLongestWaits = 30;
const waited = (screen) => screen.commands.reduce((sum, [command, seconds]) => sum + (command === 'wait' ? Number(seconds) : 0), 0);


describe('web: every snapshot screen drawn with WebGL 2', { concurrency: 4 }, () => {
  for (const screen of screens) {
    const skip = (waited(screen) > kLongestWaits && `its waits take ${waited(screen)} s of real time; gpu.${screen.name} draws it under Xvfb`);
    test(`web gpu: ${screen.name}`, { skip }, async () => {
      // The phone, or a screen of the snapshot's shape at its pixel ratio.
      const phone = devices['Pixel 7'];
      const viewport = screen.size
        ? { width: Math.round(screen.size[0] * 412 / 360), height: Math.round(screen.size[1] * 412 / 360) }
        : phone.viewport;
      const context = await browser.newContext({ ...phone, viewport, screen: viewport, locale: 'en-US' });
      if (screen.store) {
        await context.addInitScript(([key, text]) => {
          if (localStorage.getItem(key) === null) localStorage.setItem(key, text);
        }, [kStoreKey, screen.store]);
      }
      const page = await context.newPage();
      await page.goto(site.url);
      await firstFrame(page);
      const commands = screen.commands;
      if (screen.scene === 'QuorvaneGameScene') {
        // The page opens at the title: into the room, where the script's
        // waits take it on from the room's start, as the headless program's do.
        await tap(page, 'buttonStart');
        await page.waitForFunction(() => window.quorvane.inspect('imageStartBlackOut').scene === 'QuorvaneGameScene',
          null, { timeout: 30000 });
      }
      let previousTap = null;
      for (const [command, argument] of commands) {
        if (command === 'wait') await page.waitForTimeout(Number(argument) * 1000);
        else if (command === 'tap') {
          // The page's game time runs at most 0.1 s a frame, so on a loaded
          // machine the start's blackout can last far longer than its 5 s of
          // real time: the first touch waits long. A touch can also land in
          // the frame before the one that lets it through; what it should
          // have opened then never comes, and the touch before, still
          // reachable, is given once more.
          try {
            await tap(page, argument, previousTap ? 10000 : 60000);
          } catch (error) {
            const lost = previousTap && await page.evaluate((object) => window.quorvane.inspect(object).reachable, previousTap);
            if (!lost) throw error;
            await tap(page, previousTap);
            await tap(page, argument);
          }
          previousTap = argument;
        } else assert.fail(`${screen.name}: no browser step for "${command}"`);
      }
      await page.screenshot({ path: join(screenshots, `${screen.name}.png`) });
      const compared = await page.evaluate(() => window.quorvane.compareRasterisers(8));
      assert.equal(compared.gpu, true, `${screen.name}: the canvas is drawn with WebGL 2`);
      assert.ok(compared.share <= 0.025 && compared.worst <= 100,
        `${screen.name}: ${(compared.share * 100).toFixed(3)}% of pixels more than 8 levels apart ` +
        `(at most 2.5%), the worst by ${compared.worst} (at most 100)`);
      await context.close();
    });
  }
});
