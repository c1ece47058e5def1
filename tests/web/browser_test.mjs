// The browser build in headless Chromium on a phone-shaped touch screen:
// tap to play, close the start ad by touch, free play, the tutorial won by
// the autoplay bot (?autoplay), coins still there after a reload, and a
// second run lost with wrong taps. Fails on any console error or page error
// and on a blank screenshot.
//   node browser_test.mjs --site DIR --shots DIR [--chromium PATH]
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import puppeteer from 'puppeteer-core';

const arg = (name, fallback) => {
  const i = process.argv.indexOf('--' + name);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const site = arg('site');
const shots = arg('shots', join(tmpdir(), 'lanebeat-shots'));
const chromium = arg('chromium', '/usr/bin/chromium');
if (!site) { console.error('usage: browser_test.mjs --site DIR [--shots DIR]'); process.exit(2); }
mkdirSync(shots, { recursive: true });

// Canvas units (the game's 1080 x 1920 portrait canvas, y up).
const CANVAS = { w: 1080, h: 1920 };
const AD_CLOSE = { x: 990, y: 1800 };   // the test advertisement's close button
const PHONE = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

// A small static server on the loopback address, like any static host.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.json': 'application/json',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.ogg': 'audio/ogg', '.data': 'application/octet-stream' };
const server = createServer(async (req, res) => {
  const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
  try {
    const file = join(site, path.endsWith('/') ? path + 'index.html' : path);
    const body = await readFile(file);
    res.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-cache' });
    res.end(body);
  } catch {
    res.writeHead(404);
    res.end();
  }
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const origin = `http://127.0.0.1:${server.address().port}/`;

const profile = mkdtempSync(join(tmpdir(), 'lanebeat-chromium-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--mute-audio'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, userDataDir: profile });

const problems = [];
let failures = 0, passes = 0;
function check(ok, what) {
  if (ok) { passes++; console.log('ok   ' + what); } else { failures++; console.log('FAIL ' + what); }
}

async function open(query) {
  const page = await browser.newPage();
  await page.emulate({ viewport: PHONE, userAgent: (await browser.userAgent()).replace('Headless', '') + ' Mobile' });
  page.on('console', (m) => {
    // The browser's own notes on software WebGL and the audio node are not ours.
    if (m.type() === 'error') problems.push(query + ': console error: ' + m.text());
  });
  page.on('pageerror', (e) => problems.push(query + ': page error: ' + e.message));
  page.on('requestfailed', (r) => problems.push(query + ': request failed: ' + r.url()));
  await page.goto(origin + query, { waitUntil: 'load' });
  await page.waitForFunction(() => document.getElementById('tap').textContent === 'tap to play', { timeout: 60000 });
  return page;
}

async function state(page) { return page.evaluate(() => Module.lanebeat.state()); }

async function waitScene(page, scene, seconds, what) {
  try {
    await page.waitForFunction((s) => Module.lanebeat.state().scene === s, { timeout: seconds * 1000, polling: 100 }, scene);
    return true;
  } catch {
    check(false, `${what}: scene ${scene} within ${seconds} s (at ${JSON.stringify(await state(page))})`);
    return false;
  }
}

// Canvas units -> CSS pixels through the same letterbox the game uses.
async function toPage(page, p) {
  return page.evaluate((p, c) => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    const s = Math.min(r.width / c.w, r.height / c.h);
    return { x: r.left + (r.width - c.w * s) / 2 + p.x * s, y: r.top + (r.height - c.h * s) / 2 + (c.h - p.y) * s };
  }, p, CANVAS);
}

async function touch(page, p) {
  const at = await toPage(page, p);
  await page.touchscreen.tap(at.x, at.y);
}

async function touchButton(page, name, what) {
  const b = await page.waitForFunction((n) => Module.lanebeat.button(n), { timeout: 10000, polling: 100 }, name)
    .then((h) => h.jsonValue()).catch(() => null);
  check(b !== null, `${what}: button ${name} is on screen`);
  if (b) await touch(page, { x: b[0], y: b[1] });
  return b !== null;
}

// Non-blank: the screenshot has more than a handful of distinct colours.
async function shot(page, name) {
  const file = join(shots, name + '.png');
  await page.screenshot({ path: file });
  const colours = await page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    const c = new OffscreenCanvas(img.width, img.height), g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, img.width, img.height).data, seen = new Set();
    for (let i = 0; i < d.length && seen.size < 64; i += 4 * 97) seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    return seen.size;
  }, 'data:image/png;base64,' + (await page.screenshot({ encoding: 'base64' })));
  check(colours >= 16, `${name}: screenshot is not blank (${colours} colours) -> ${file}`);
}

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

async function startToFreePlay(page, run) {
  await shot(page, run + '-card');
  await page.touchscreen.tap(PHONE.width / 2, PHONE.height / 2);   // tap to play
  const hidden = await page.waitForFunction(() => document.getElementById('card').classList.contains('hidden'),
    { timeout: 5000 }).then(() => true, () => false);
  check(hidden, `${run}: the tap-to-play card goes away on a touch`);
  if (!(await waitScene(page, 1, 30, run))) return false;
  await sleep(2500);   // the start advertisement comes up over the start screen
  await shot(page, run + '-start-ad');
  await touch(page, AD_CLOSE);
  await sleep(500);
  if (!(await touchButton(page, 'Free_Play_Button', run))) return false;
  return waitScene(page, 2, 10, run + ': free play opens');
}

try {
  // Run 1: the bot wins the tutorial; the reward is saved.
  let page = await open('?autoplay');
  const paint = await page.evaluate(() => (performance.getEntriesByName('first-contentful-paint')[0] || {}).startTime);
  console.log(`first contentful paint ${Math.round(paint)} ms`);
  if (await startToFreePlay(page, 'won')) {
    const before = (await state(page)).coins;
    await touchButton(page, 'Play_Tutorial', 'won');
    if (await waitScene(page, 6, 30, 'won: the tutorial loads')) {
      await sleep(6000);
      await shot(page, 'won-song');
      if (await waitScene(page, 4, 120, 'won: the bot wins the tutorial')) {
        await sleep(1500);
        await shot(page, 'won-result');
        const after = await state(page);
        const frames = await page.evaluate(() => Module.lanebeat.frames);
        check(frames > 600, `won: the page kept drawing through the song (${frames} frames)`);
        check(after.coins > before, `won: coins grow (${before} -> ${after.coins})`);
        // Closed right after the result: the save must already be on its way.
        await page.reload({ waitUntil: 'load' });
        await page.waitForFunction(() => Module.lanebeat && Module.lanebeat.state().scene >= 1, { timeout: 60000, polling: 100 });
        const again = await state(page);
        check(again.coins === after.coins, `won: coins still ${after.coins} after a reload (${again.coins})`);
      }
    }
  }
  await page.close();

  // Run 2: four taps on the lanes while no arrow is there, then nothing: lost.
  page = await open('');
  if (await startToFreePlay(page, 'lost')) {
    await touchButton(page, 'Play_Tutorial', 'lost');
    if (await waitScene(page, 6, 30, 'lost: the tutorial loads')) {
      await sleep(1000);
      // Each finger holds its lane's touch area down until it lifts.
      const held = [];
      for (const name of ['left', 'down', 'up', 'right']) {
        const b = await page.evaluate((n) => Module.lanebeat.button(n), 'Touch_' + name);
        const at = await toPage(page, { x: b[0], y: 700 });
        await page.touchscreen.touchStart(at.x, at.y);
        await sleep(120);
        held.push((await page.evaluate((n) => Module.lanebeat.button(n), 'Touch_' + name))[2]);
        await page.touchscreen.touchEnd();
        await sleep(150);
      }
      check(held.every((h) => h), `lost: a touch holds its lane (${held})`);
      await shot(page, 'lost-song');
      if (await waitScene(page, 5, 120, 'lost: the song is lost')) await shot(page, 'lost-result');
    }
  }
  await page.close();
} catch (e) {
  problems.push('test: ' + (e.stack || e));
} finally {
  await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
for (const p of problems) check(false, p);
console.log(`${passes} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
