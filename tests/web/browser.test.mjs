// The game in Debian's chromium on a phone: touch, the room, the saved
// progress, offline play, and the Japanese title. Each step takes a
// screenshot into build/web/screenshots (QUORVANE_SCREENSHOTS names another
// folder) so that a person can look at what the player saw.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { devices } from 'playwright-core';
import { firstFrame, houseSiteFolder, launchChromium, serveSite, siteFolder } from './site.mjs';

const kStoreKey = 'QuorvaneRoom.preferences';
const kDamagedKey = 'QuorvaneRoom.preferences.damaged';
const kPhone = devices['Pixel 7'];
const screenshots = process.env.QUORVANE_SCREENSHOTS ?? join(siteFolder, '..', 'screenshots');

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

// A phone with touch, and what its page reports that a player would not see.
async function openPhone(locale) {
  const context = await browser.newContext({ ...kPhone, locale, acceptDownloads: true,
                                             permissions: ['clipboard-read', 'clipboard-write'] });
  const page = await context.newPage();
  const problems = [];
  const reports = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
    if (message.text().startsWith('quorvane: ')) reports.push(message.text());
  });
  await context.addInitScript(() => {
    // What the page asks window.open for: address, target, features.
    window.opened = [];
    const open = window.open;
    window.open = function (...request) {
      window.opened.push(request);
      return open.apply(this, request);
    };
    document.addEventListener('securitypolicyviolation', (event) => {
      console.error(`Content-Security-Policy refused ${event.violatedDirective}: ${event.blockedURI}`);
    });
  });
  return { context, page, problems, reports };
}

async function inspect(page, name) {
  return page.evaluate((object) => window.quorvane.inspect(object), name);
}

// Waits until the object is where a touch reaches it, then touches it.
async function tap(page, name) {
  await page.waitForFunction((object) => window.quorvane.inspect(object).reachable, name, { timeout: 15000 })
    .catch(async () => assert.fail(`${name} never became touchable: ${JSON.stringify(await inspect(page, name))}`));
  const { x, y } = await inspect(page, name);
  await page.touchscreen.tap(x, y);
}

async function until(page, what, predicate, argument, timeout = 15000) {
  await page.waitForFunction(predicate, argument, { timeout })
    .catch(() => assert.fail(`waited ${timeout / 1000} s for ${what}`));
}

async function shot(page, name) {
  await page.screenshot({ path: join(screenshots, name) });
}

// From the title into the room: start, the title's 5 s cover, then the
// room's 5 s blackout.
async function enterRoom(page) {
  await tap(page, 'buttonStart');
  await until(page, 'the room to show after the start blackout',
    () => { const cover = window.quorvane.inspect('imageStartBlackOut'); return cover.scene === 'QuorvaneGameScene' && !cover.shown; },
    undefined, 20000);
}

// In the heaven room once its short blackout is over: its way back is
// touchable.
async function inHeavenRoom(page) {
  await until(page, 'the heaven room', () => window.quorvane.inspect('imageHevenRoomBack').reachable);
}

async function storedItems(page) {
  return page.evaluate(([key, damaged]) => ({ record: localStorage.getItem(key), damaged: localStorage.getItem(damaged) }),
    [kStoreKey, kDamagedKey]);
}

describe('web: a new player on a phone', () => {
  test('web: the title, the room, a turn, progress kept over a reload, and offline play', async () => {
    const { context, page, problems } = await openPhone('en-US');
    await page.goto(site.url);
    await firstFrame(page);
    await shot(page, '01-title.png');

    const canvas = await page.evaluate(() => {
      const element = document.getElementById('game');
      const rect = element.getBoundingClientRect();
      return { width: element.width, height: element.height, css: [rect.width, rect.height],
               ratio: devicePixelRatio, touchAction: getComputedStyle(element).touchAction };
    });
    assert.equal(canvas.width, Math.round(canvas.css[0] * canvas.ratio), 'the canvas is drawn at the device pixel ratio');
    assert.equal(canvas.height, Math.round(canvas.css[1] * canvas.ratio), 'the canvas is drawn at the device pixel ratio');
    assert.equal(canvas.touchAction, 'none', 'the browser must not scroll or zoom on the canvas');

    await enterRoom(page);
    await shot(page, '02-room.png');
    const sound = await page.evaluate(() => window.quorvane.sound());
    assert.equal(sound.playing, true, `the first touch starts the sound (${JSON.stringify(sound)})`);
    await until(page, 'the room\'s music to reach the speakers', () => window.quorvane.sound().peak > 0.01);

    const wall1 = await inspect(page, 'panelWalls');
    await tap(page, 'buttonRight1');
    await until(page, 'the wall strip to move to wall 2',
      (x) => window.quorvane.inspect('panelWalls').x !== x, wall1.x);
    await shot(page, '03-wall-2.png');

    // The heaven door: its close-up, then the door itself, which saves.
    await tap(page, 'buttonZoomHevenDoor');
    await tap(page, 'buttonZoomHevenRoom');
    await inHeavenRoom(page);
    await shot(page, '04-heaven-room.png');
    const saved = await storedItems(page);
    assert.match(saved.record ?? '', /^P_BoyROpenFirst 1$/m, 'opening the heaven door is saved at once');
    assert.match(saved.record, /^end \d+ [0-9a-f]{8}$/m, 'the item holds a whole record');

    // Reloaded, the opened door leads straight into the heaven room.
    await page.reload();
    await firstFrame(page);
    await enterRoom(page);
    await tap(page, 'buttonRight1');
    await tap(page, 'buttonZoomHevenDoor');
    await inHeavenRoom(page);
    assert.equal((await inspect(page, 'imageZoomHevenDoor')).shown, false, 'the opened door needs no close-up');
    await shot(page, '05-heaven-room-after-reload.png');

    // Sharing: this browser cannot share files, so the text and links are
    // copied and the screenshot is offered as a download.
    await tap(page, 'buttonMenu');
    await tap(page, 'buttonShareMenu');
    const save = page.locator('#notice a[download]');
    await save.waitFor({ timeout: 10000 });
    assert.equal(await save.textContent(), 'Save the picture');
    await shot(page, '06-share-offered.png');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.match(copied, /https:\/\/\S+/, `the links are on the clipboard: ${copied}`);
    const [download] = await Promise.all([page.waitForEvent('download'), save.click()]);
    assert.equal(download.suggestedFilename(), 'image.png');
    const picture = readFileSync(await download.path());
    assert.deepEqual([...picture.subarray(1, 4)], [0x50, 0x4e, 0x47], 'the download is the PNG screenshot');
    assert.ok(picture.length > 5000, `a whole screenshot, not an empty picture (${picture.length} bytes)`);
    // The screenshot stays in the persistent folder, kept in IndexedDB.
    await until(page, 'image.png to be kept in IndexedDB', () => new Promise((found) => {
      const open = indexedDB.open('/persistent');
      open.onerror = () => found(false);
      open.onsuccess = () => {
        if (!open.result.objectStoreNames.contains('FILE_DATA')) return found(false);
        const files = open.result.transaction('FILE_DATA').objectStore('FILE_DATA');
        const get = files.get('/persistent/image.png');
        get.onsuccess = () => found(Boolean(get.result && get.result.contents && get.result.contents.length > 5000));
        get.onerror = () => found(false);
      };
    }));

    // Turned to landscape, the canvas follows at the device pixel ratio.
    await page.setViewportSize({ width: kPhone.viewport.height, height: kPhone.viewport.width });
    await until(page, 'the canvas to take the landscape size', () => {
      const element = document.getElementById('game');
      return element.width === Math.round(element.getBoundingClientRect().width * devicePixelRatio);
    });
    await shot(page, '07-landscape.png');

    // Installable (a test profile is always private, which alone would stop
    // it), and once installed it starts without a network.
    await page.evaluate(() => navigator.serviceWorker.ready);
    const devtools = await context.newCDPSession(page);
    const manifest = await devtools.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, [], 'the web app manifest reads cleanly');
    const { installabilityErrors } = await devtools.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors.map((error) => error.errorId).filter((id) => id !== 'in-incognito'), [],
      'the page can be installed to a home screen');
    await context.setOffline(true);
    await page.reload();
    await firstFrame(page);
    await shot(page, '08-offline-title.png');
    await context.setOffline(false);

    assert.deepEqual(problems, [], 'the page ran without errors or refused content');
    await context.close();
  });
});

describe('web: a returning player in Japanese', () => {
  test('web: a damaged record still starts, the Japanese question, the clear item held', async () => {
    const { context, page, problems, reports } = await openPhone('ja-JP');
    // A record cut off after an escape: the end line is missing.
    const damaged = 'quorvane-store 1\nP_ClearFirst 1\n';
    await context.addInitScript(([key, text]) => {
      if (localStorage.getItem(key) === null) localStorage.setItem(key, text);
    }, [kStoreKey, damaged]);
    await page.goto(site.url);
    await firstFrame(page);
    assert.ok(reports.some((line) => line.includes(kStoreKey) && line.includes('end line is missing')),
      `the damage is reported: ${reports.join(' | ')}`);

    // The maker's other games open in a new tab, with no way back to the game.
    const asked = [];
    context.on('request', (request) => asked.push(request.url()));
    const [store] = await Promise.all([context.waitForEvent('page'), tap(page, 'buttonOtherGames')]);
    const opened = await page.evaluate(() => window.opened);
    assert.equal(opened.length, 1, 'one touch opens one page');
    assert.match(opened[0][2], /noopener/, 'pages open with noopener');
    const japanesePage = (url) => /^https:\/\/[^/]+\/.*hl=ja$/.test(url);
    for (let tries = 0; tries < 50 && !asked.some(japanesePage); ++tries) await page.waitForTimeout(100);
    assert.ok(asked.some(japanesePage), `the Japanese page of the links table is asked for: ${asked.join(' ')}`);
    await store.close();

    await tap(page, 'buttonNewGame');
    await until(page, 'the new-game question', () => window.quorvane.inspect('DeleteOk').visible);
    const question = await inspect(page, 'TitleStartText');
    assert.equal(question.text, 'クリアアイテムを持った状態で初めからプレイしますか？',
      'after an escape, the question asks about the clear item, in Japanese');
    await shot(page, '09-title-question-ja.png');
    await tap(page, 'buttonDeleteNo');

    await enterRoom(page);
    await tap(page, 'buttonItemIconUIAMemo');
    await until(page, 'the clear item to be held', () => window.quorvane.inspect('buttonOnItemIconUIAMemo').visible);
    await shot(page, '10-clear-item-held.png');

    // A phone that shares files gets the picture and the text in its share sheet.
    await page.evaluate(() => {
      navigator.canShare = (data) => Boolean(data.files && data.files.length);
      navigator.share = async (data) => {
        window.shared = { text: data.text, files: data.files.map((file) => ({ name: file.name, type: file.type, size: file.size })) };
      };
    });
    await tap(page, 'buttonMenu');
    await tap(page, 'buttonShareMenu');
    await until(page, 'the share sheet', () => Boolean(window.shared));
    const shared = await page.evaluate(() => window.shared);
    assert.equal(shared.files.length, 1);
    assert.equal(shared.files[0].name, 'image.png');
    assert.equal(shared.files[0].type, 'image/png');
    assert.ok(shared.files[0].size > 5000, `the screenshot is shared (${shared.files[0].size} bytes)`);
    assert.match(shared.text, /https:\/\//, 'the links go with the text');
    assert.equal(await page.locator('#notice').isVisible(), false, 'nothing is copied when the sheet takes it all');
    await tap(page, 'buttonMenuOut');

    // The first save keeps the damaged record under a second key.
    await tap(page, 'buttonRight1');
    await tap(page, 'buttonZoomHevenDoor');
    await tap(page, 'buttonZoomHevenRoom');
    await inHeavenRoom(page);
    const stored = await storedItems(page);
    assert.equal(stored.damaged, damaged, 'the damaged record is kept as it was');
    assert.match(stored.record, /^P_ClearFirst 1$/m, 'what could be read is saved again');
    assert.match(stored.record, /^end \d+ [0-9a-f]{8}$/m, 'the new record is whole');

    assert.deepEqual(problems, [], 'the page ran without errors or refused content');
    await context.close();
  });
});

describe('web: the house banner', () => {
  test('web: both pages pack their advertising choice', () => {
    for (const [folder, provider] of [[siteFolder, 'none'], [houseSiteFolder, 'house']]) {
      const glue = readFileSync(join(folder, 'quorvane.js'), 'utf8');
      const entry = glue.match(/"filename":"\/content\/ads\.json","start":(\d+),"end":(\d+)/);
      assert.ok(entry, `${folder} packs content/ads.json`);
      const packed = readFileSync(join(folder, 'quorvane.data')).subarray(Number(entry[1]), Number(entry[2]));
      assert.equal(JSON.parse(packed.toString('utf8')).provider, provider, `${folder} runs ${provider}`);
    }
  });

  test('web: the banner of the maker\'s games shows beside the room, and no request leaves the page\'s origin', async () => {
    const house = await serveSite(houseSiteFolder);
    const { context, page, problems } = await openPhone('en-US');
    const origin = new URL(house.url).origin;
    const foreign = [];
    context.on('request', (request) => {
      const url = new URL(request.url());
      if (/^(https?|wss?):$/.test(url.protocol) && url.origin !== origin) foreign.push(request.url());
    });
    await page.goto(house.url);
    await firstFrame(page);
    await enterRoom(page);
    await until(page, 'the house banner', () => window.quorvane.inspect('buttonHouseBanner').reachable);
    await shot(page, '11-house-banner.png');
    // Time for anything that would load late to ask.
    await page.waitForTimeout(1000);
    assert.deepEqual(foreign, [], 'the page asks for nothing but its own files');

    // Only a touch leaves, to the links table's page, in a tab of its own.
    const [maker] = await Promise.all([context.waitForEvent('page'), tap(page, 'buttonHouseBanner')]);
    const opened = await page.evaluate(() => window.opened);
    assert.equal(opened.length, 1, 'one touch opens one page');
    assert.match(opened[0][0], /^https:\/\/play-store\.example\.com\/store\/apps\/developer\?/);
    await maker.close();

    assert.deepEqual(problems, [], 'the page ran without errors or refused content');
    await context.close();
    await house.close();
  });
});
