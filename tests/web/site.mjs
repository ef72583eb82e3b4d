// What the browser test and the web benchmark share: the built site served
// on loopback, and Debian's chromium started through playwright-core. No
// browser is downloaded: chromium is the one on PATH (or QUORVANE_CHROMIUM).

import { createServer } from 'node:http';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { extname, join, normalize, resolve } from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = fileURLToPath(new URL('.', import.meta.url));
export const siteFolder = resolve(process.env.QUORVANE_SITE ?? join(here, '../../build/web/site'));

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// The same page built with the house banner (scripts/web-test.sh builds it).
export const houseSiteFolder = resolve(process.env.QUORVANE_HOUSE_SITE ?? join(here, '../../build/web-house/site'));

// Serves a site folder on 127.0.0.1 at a free port; resolves to
// { url, close(), requests } where requests lists every path asked for.
export function serveSite(folder = siteFolder) {
  if (!existsSync(join(folder, 'index.html'))) {
    throw new Error(`${folder} has no built site: bash scripts/web-test.sh builds it`);
  }
  const requests = [];
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    requests.push(path);
    const file = normalize(join(folder, path.endsWith('/') ? path + 'index.html' : path));
    if (!file.startsWith(folder) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-cache',
    });
    response.end(readFileSync(file));
  });
  return new Promise((done) => {
    server.listen(0, '127.0.0.1', () => {
      done({
        url: `http://127.0.0.1:${server.address().port}/`,
        requests,
        close: () => new Promise((closed) => server.close(closed)),
      });
    });
  });
}

function findChromium() {
  if (process.env.QUORVANE_CHROMIUM) return process.env.QUORVANE_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on PATH (Debian: apt-get install chromium), or set QUORVANE_CHROMIUM');
}

export function launchChromium() {
  return chromium.launch({
    executablePath: findChromium(),
    // The sandbox stays on, except that chromium will not start as root with it.
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', '--disable-quic', '--autoplay-policy=user-gesture-required',
           // Pages the game opens (the links table's addresses) go nowhere:
           // only loopback has an address.
           '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'],
  });
}

// Waits until the page's first frame is on the canvas; the time of it in
// milliseconds from the start of the navigation.
export async function firstFrame(page, timeout = 30000) {
  await page.waitForFunction(
    () => window.quorvane && performance.getEntriesByName('quorvane-first-frame').length > 0, null, { timeout });
  return page.evaluate(() => performance.getEntriesByName('quorvane-first-frame')[0].startTime);
}
