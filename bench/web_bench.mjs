// The browser version's cost to a player: the gzip transfer size of every
// file the page loads (the service worker's copies included), and the time
// from navigation to the first frame drawn on the canvas, in headless
// chromium on loopback, cold (a new browser profile each run); and how soon
// a click the game posts leaves the audio thread (the AudioWorklet), timed
// at the silent title.
//   QUORVANE_SITE=build/bench/web/site node bench/web_bench.mjs [RUNS]
//   (bench/web_bench.sh builds the site there and runs this)

import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { devices } from '../tests/web/node_modules/playwright-core/index.mjs';
import { firstFrame, launchChromium, serveSite, siteFolder } from '../tests/web/site.mjs';

const runs = Number(process.argv[2] ?? 7);
const site = await serveSite();
const browser = await launchChromium();
const times = [];
const latencies = [];
try {
  for (let run = 0; run < runs; ++run) {
    const context = await browser.newContext({ ...devices['Pixel 7'] });
    const page = await context.newPage();
    await page.goto(site.url);
    times.push(await firstFrame(page));
    // Let the service worker take its copies, so that they are counted.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await context.close();
  }
  const context = await browser.newContext({ ...devices['Pixel 7'] });
  const page = await context.newPage();
  await page.goto(site.url);
  await firstFrame(page);
  await page.touchscreen.tap(20, 12);
  await page.waitForFunction(() => window.quorvane.sound().playing, null, { timeout: 15000 });
  for (let probe = 0; probe < 40; ++probe) {
    await page.waitForTimeout(150);
    latencies.push(await page.evaluate(() => window.quorvane.soundLatency()));
  }
  await context.close();
} finally {
  await browser.close();
  await site.close();
}

const files = [...new Set(site.requests)].map((path) => (path.endsWith('/') ? path + 'index.html' : path)).sort();
let raw = 0;
let gzip = 0;
const rows = files.map((path) => {
  const bytes = readFileSync(join(siteFolder, path));
  const packed = gzipSync(bytes, { level: 6 }).length;
  raw += bytes.length;
  gzip += packed;
  return `| ${path.slice(1)} | ${bytes.length} | ${packed} |`;
});
times.sort((a, b) => a - b);
const kib = (bytes) => (bytes / 1024).toFixed(1);
console.log('| file | bytes | gzip bytes |\n|---|---|---|');
console.log(rows.join('\n'));
console.log(`| all ${files.length} files | ${raw} (${kib(raw)} KiB) | ${gzip} (${kib(gzip)} KiB) |`);
console.log(`\nfirst frame drawn, ${runs} cold loads: median ${times[times.length >> 1].toFixed(0)} ms, ` +
            `fastest ${times[0].toFixed(0)} ms, slowest ${times[times.length - 1].toFixed(0)} ms`);
latencies.sort((a, b) => a - b);
console.log(`audio latency, ${latencies.length} clicks: median ${latencies[latencies.length >> 1].toFixed(1)} ms, ` +
            `fastest ${latencies[0].toFixed(1)} ms, slowest ${latencies[latencies.length - 1].toFixed(1)} ms`);
