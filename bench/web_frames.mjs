// What a drawn frame costs the browser's main thread on a stand-in for a
// mid-range phone: Debian's chromium, its CPU slowed 4× through the DevTools
// protocol, a 1080 × 2400 screen. For the GPU path (WebGL 2, SwiftShader
// without a GPU) and, beside it in the same run, the software rasteriser
// (WebGL 2 switched off in the page): the main thread's cost of each frame
// drawn (median, 95th percentile) while a moment plays (the room's opening
// fade), while the wall turns, as the menu opens and as the sound panel
// opens; from a touch to the end of the next frame drawn; and the longest
// task of a share.
//   QUORVANE_SITE=build/bench/web/site node bench/web_frames.mjs
//   (bench/web_bench.sh builds the site there and runs this)

import { firstFrame, launchChromium, serveSite } from '../tests/web/site.mjs';

const kThrottle = 4;
const kPhone = { viewport: { width: 360, height: 800 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

const site = await serveSite();
const browser = await launchChromium();

function percentile(values, share) {
  if (!values.length) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
}

async function measureOnce(software) {
  const context = await browser.newContext({ ...kPhone, permissions: ['clipboard-read', 'clipboard-write'] });
  if (software) {
    await context.addInitScript(() => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === 'webgl2' ? null : getContext.call(this, kind, ...rest);
      };
    });
  }
  await context.addInitScript(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longTasks.push(entry.duration);
    }).observe({ type: 'longtask', buffered: true });
  });
  const page = await context.newPage();
  await page.goto(site.url);
  await firstFrame(page);
  const devtools = await context.newCDPSession(page);
  await devtools.send('Emulation.setCPUThrottlingRate', { rate: kThrottle });
  const inspect = (name) => page.evaluate((object) => window.quorvane.inspect(object), name);
  const measures = () => page.evaluate(() => window.quorvane.measures());
  const touch = async (name) => {
    await page.waitForFunction((object) => window.quorvane.inspect(object).reachable, name, { timeout: 60000 });
    const { x, y } = await inspect(name);
    await devtools.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y, id: 1 }] });
    await devtools.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [{ x, y, id: 1 }] });
  };
  const result = { frames: {}, taps: [] };
  const keep = (what, taken) => {
    result.frames[what] = (result.frames[what] ?? []).concat(taken.frames);
    result.frames[`${what}.sound`] = (result.frames[`${what}.sound`] ?? []).concat(taken.sound);
    result.frames[`${what}.present`] = (result.frames[`${what}.present`] ?? []).concat(taken.present);
    result.taps.push(...taken.taps);
  };

  await touch('buttonStart');
  await measures();  // the title's frames
  await page.waitForFunction(() => window.quorvane.inspect('imageStartBlackOut').scene === 'QuorvaneGameScene',
    null, { timeout: 60000 });
  await page.waitForFunction(() => !window.quorvane.inspect('imageStartBlackOut').shown, null, { timeout: 60000 });
  keep('moment', await measures());
  for (const turn of ['buttonRight1', 'buttonRight2', 'buttonRight3', 'buttonRight4']) {
    await touch(turn);
    await page.waitForTimeout(1500);
    keep('turn', await measures());
  }
  for (let round = 0; round < 3; ++round) {
    await touch('buttonMenu');
    await page.waitForTimeout(1200);
    keep('menu', await measures());
    await touch('buttonSound');
    await page.waitForTimeout(1200);
    keep('sound', await measures());
    await touch('buttonSoundOut').catch(() => {});
    await page.waitForTimeout(600);
    await touch('buttonMenuOut').catch(() => {});
    await page.waitForTimeout(800);
    await measures();
  }
  await touch('buttonMenu');
  await page.waitForTimeout(1200);
  await measures();
  await page.evaluate(() => { window.longTasks = []; });
  await touch('buttonShareMenu');
  await page.waitForTimeout(4000);
  result.share = await page.evaluate(() => window.longTasks.slice());
  result.gpu = (await measures()).gpu;
  await context.close();
  return result;
}

try {
  const paths = {};
  // Alternating, so that a busy machine slows both alike.
  for (let round = 0; round < 2; ++round) {
    for (const software of round % 2 ? [true, false] : [false, true]) {
      const name = software ? 'software' : 'gpu';
      const measured = await measureOnce(software);
      if (!software && !measured.gpu) throw new Error('the GPU run fell back to software');
      const path = paths[name] ?? (paths[name] = { frames: {}, taps: [], share: [] });
      for (const [what, costs] of Object.entries(measured.frames)) path.frames[what] = (path.frames[what] ?? []).concat(costs);
      path.taps.push(...measured.taps);
      path.share.push(...measured.share);
    }
  }
  for (const [name, path] of Object.entries(paths)) {
    for (const [what, costs] of Object.entries(path.frames)) {
      console.log(`web.${name}.${what}.median ${percentile(costs, 0.5) / 1000}`);
      console.log(`web.${name}.${what}.p95 ${percentile(costs, 0.95) / 1000}`);
      console.log(`web.${name}.${what}.count ${costs.length}`);
    }
    console.log(`web.${name}.tap.median ${percentile(path.taps, 0.5) / 1000}`);
    console.log(`web.${name}.tap.p95 ${percentile(path.taps, 0.95) / 1000}`);
    console.log(`web.${name}.tap.count ${path.taps.length}`);
    console.log(`web.${name}.share.longest ${Math.max(0, ...path.share) / 1000}`);
  }
} finally {
  await browser.close();
  await site.close();
}
