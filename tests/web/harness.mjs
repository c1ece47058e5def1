// What the browser test and the browser benchmark share: the site served on
// the loopback address, Debian's chromium driven by puppeteer-core on a
// phone-shaped touch screen, and the game's canvas coordinates.
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { createHash } from 'node:crypto';
import { gzipSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';

export const CANVAS = { w: 1080, h: 1920 };            // the game's portrait canvas, y up
export const AD_CLOSE = { x: 990, y: 1800 };           // the test advertisement's close button
export const PHONE = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

export function arg(name, fallback) {
  const i = process.argv.indexOf('--' + name);
  return i > 0 ? process.argv[i + 1] : fallback;
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.json': 'application/json',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.ogg': 'audio/ogg', '.data': 'application/octet-stream' };

const packable = new Set(['.html', '.js', '.wasm', '.json', '.webmanifest', '.data']);

// A static server like any static host, on 127.0.0.1 and a free port; with
// `gzip`, compressible files go gzip-compressed to a client that takes it
// (compressed once, as a host's cache would). `cache` is the Cache-Control
// header. `requests` counts each path, sent() the bytes; setSite() deploys
// another folder.
export async function serve(site, { gzip = false, cache = 'no-cache' } = {}) {
  const packed = new Map(), requests = new Map();
  let sent = 0;
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    requests.set(path, (requests.get(path) || 0) + 1);
    try {
      const file = join(site, path.endsWith('/') ? path + 'index.html' : path);
      let body = await readFile(file);
      const headers = { 'Content-Type': types[extname(file)] || 'application/octet-stream', 'Cache-Control': cache };
      if (gzip && packable.has(extname(file)) && /\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
        const key = createHash('sha1').update(body).digest('hex');
        if (!packed.has(key)) packed.set(key, gzipSync(body, { level: 9 }));
        body = packed.get(key);
        headers['Content-Encoding'] = 'gzip';
      }
      res.writeHead(200, headers);
      sent += body.length;
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return {
    origin: `http://127.0.0.1:${server.address().port}/`, requests,
    sent: () => sent,   // bytes of bodies sent so far
    setSite(dir) { site = dir; requests.clear(); },
    close: () => server.close(),
  };
}

// Headless Chromium with a fresh profile, removed again by close().
export async function launch(chromium = '/usr/bin/chromium') {
  const profile = mkdtempSync(join(tmpdir(), 'lanebeat-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--mute-audio'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, userDataDir: profile });
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A page on the phone screen, loaded until the card says "tap to play".
// Console errors and page errors go to `problems`.
export async function openGame(browser, origin, query, problems, beforeLoad, viewport = PHONE) {
  const page = await browser.newPage();
  await page.emulate({ viewport, userAgent: (await browser.userAgent()).replace('Headless', '') + ' Mobile' });
  page.on('console', (m) => { if (m.type() === 'error') problems.push(query + ': console error: ' + m.text()); });
  page.on('pageerror', (e) => problems.push(query + ': page error: ' + e.message));
  page.on('requestfailed', (r) => problems.push(query + ': request failed: ' + r.url()));
  if (beforeLoad) await beforeLoad(page);
  await page.goto(origin + query, { waitUntil: 'load' });
  await page.waitForFunction(() => document.getElementById('tap').textContent === 'tap to play', { timeout: 60000 });
  return page;
}

export async function state(page) { return page.evaluate(() => Module.lanebeat.state()); }
export async function button(page, name) { return page.evaluate((n) => Module.lanebeat.button(n), name); }

export async function waitScene(page, scene, seconds) {
  return page.waitForFunction((s) => Module.lanebeat.state().scene === s, { timeout: seconds * 1000, polling: 100 }, scene)
    .then(() => true, () => false);
}

// Canvas units -> CSS pixels through the same letterbox the game uses.
export async function toPage(page, p) {
  return page.evaluate((p, c) => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    const s = Math.min(r.width / c.w, r.height / c.h);
    return { x: r.left + (r.width - c.w * s) / 2 + p.x * s, y: r.top + (r.height - c.h * s) / 2 + (c.h - p.y) * s };
  }, p, CANVAS);
}

export async function touch(page, p) {
  const at = await toPage(page, p);
  await page.touchscreen.tap(at.x, at.y);
}

// Touches a named button once it is on screen; false when it never is.
export async function touchButton(page, name, seconds = 10) {
  const b = await page.waitForFunction((n) => Module.lanebeat.button(n), { timeout: seconds * 1000, polling: 100 }, name)
    .then((h) => h.jsonValue()).catch(() => null);
  if (b) await touch(page, { x: b[0], y: b[1] });
  return b !== null;
}

// The card's tap, which unlocks audio.
export async function tapToPlay(page) {
  await page.touchscreen.tap(PHONE.width / 2, PHONE.height / 2);
  return page.waitForFunction(() => document.getElementById('card').classList.contains('hidden'), { timeout: 5000 })
    .then(() => true, () => false);
}
// A test advertisement (the start screen's, a pause's) closed by touch once
// it has come up.
export async function closeAd(page) {
  await sleep(2500);
  await touch(page, AD_CLOSE);
  await sleep(500);
}
