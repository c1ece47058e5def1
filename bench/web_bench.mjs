// The browser build's figures (bench/README.md), in headless Chromium on
// the loopback address with a phone-shaped touch screen:
//   boot download (compressed), first paint of the title card and first game
//   frame, frame work and gaps during Level_2 (its last song is the densest),
//   long main-thread tasks, the tab's memory, saves lost when the tab closes
//   100 ms after a purchase; the first and second visit on the mid-range
//   phone profile (4x CPU slowdown, 9 Mbit/s, 170 ms round trip, a gzip
//   server, fresh profile): time to "tap to play" and bytes sent.
//   node web_bench.mjs --site DIR [--purchases N] [--level-seconds S] [--dpr R]
//                      [--only boot,visit,level,purchases,clock] [--timeline]
//                      [--clock-scene N] [--clocks simple,context]
// Run through bench/web_bench.sh, which puts it next to puppeteer-core.
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { PHONE, arg, launch, openGame, serve, sleep, state, tapToPlay, touchButton, waitScene } from './harness.mjs';

const site = arg('site');
if (!site) { console.error('usage: web_bench.mjs --site DIR [--purchases N] [--level-seconds S]'); process.exit(2); }
const purchases = +arg('purchases', 5);
const levelSeconds = +arg('level-seconds', 330);
const viewport = { ...PHONE, deviceScaleFactor: +arg('dpr', PHONE.deviceScaleFactor) };
const timeline = process.argv.includes('--timeline');   // each file's arrival on the visits
const only = new Set(arg('only', 'boot,visit,level,purchases,clock').split(','));
// The mid-range phone: CPU and network as the DevTools protocol throttles them.
async function midRangePhone(page) {
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions',
    { offline: false, latency: 170, downloadThroughput: 9e6 / 8, uploadThroughput: 9e6 / 8 });
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  return cdp;
}
const LEVEL_2_SCENE = 14;   // 0-5 menus, 6-12 the free-play songs, 13 story level 1, 14 level 2

const kb = (n) => (n / 1024).toFixed(0) + ' KB';
const mb = (n) => (n / 1048576).toFixed(2) + ' MB';
const pct = (a, p) => { const s = [...a].sort((x, y) => x - y); return s.length ? s[Math.min(s.length - 1, Math.floor(p * s.length))] : 0; };

// Boot download: every file fetched before the start screen, gzip-compressed
// as a static host would serve it.
if (only.has('boot')) {
const boot = JSON.parse(readFileSync(join(site, 'sw.js'), 'utf8').match(/const BOOT = (\[.*\]);/)[1]).filter((f) => f !== './');
let raw = 0, packed = 0;
for (const f of boot) {
  const data = readFileSync(join(site, f));
  const z = gzipSync(data, { level: 9 }).length;
  raw += data.length;
  packed += z;
  console.log(`  ${f.padEnd(22)} ${kb(data.length).padStart(9)}  gzip ${kb(z).padStart(9)}`);
}
const bundles = JSON.parse(readFileSync(join(site, 'bundles.json'), 'utf8')).lazy;
const songBytes = Object.keys(bundles).map((k) => statSync(join(site, bundles[k].url)).size);
console.log(`boot download: ${mb(raw)}, compressed ${mb(packed)}; per-song bundles ${kb(Math.min(...songBytes))} to ` +
  `${kb(Math.max(...songBytes))} (Ogg, not compressible further)`);
}

const server = await serve(site);
const problems = [];

// First and second visit on the mid-range phone: "tap to play" (from the
// start of the navigation) and the bytes the server sent by then and in all
// (the service worker's own fetches included).
if (only.has('visit')) {
  const host = await serve(site, { gzip: true });
  const chrome = await launch(arg('chromium'));
  const page = await chrome.browser.newPage();
  await page.emulate({ viewport, userAgent: (await chrome.browser.userAgent()).replace('Headless', '') + ' Mobile' });
  await midRangePhone(page);
  await page.evaluateOnNewDocument(() => {
    new MutationObserver(() => {
      const t = document.getElementById('tap');
      if (t && t.textContent === 'tap to play' && !window.tapAt) window.tapAt = performance.now();
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  for (const visit of ['first', 'second']) {
    const before = host.sent();
    host.requests.clear();
    if (visit === 'first') await page.goto(host.origin, { waitUntil: 'load' });
    else await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => window.tapAt, { timeout: 120000, polling: 50 });
    // What had arrived by then: the page's own entries (a service worker's
    // fetches show in the server's count only).
    const { tap, atTap, files, main } = await page.evaluate(() => {
      const all = [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')];
      const got = all.filter((e) => e.responseEnd <= window.tapAt).reduce((a, e) => a + (e.transferSize || 0), 0);
      const files = all.filter((e) => e.startTime <= window.tapAt)
        .map((e) => [e.name.replace(/^.*\//, '') || '(page)', e.startTime, e.responseEnd, e.transferSize || 0]);
      return { tap: window.tapAt, atTap: got, files, main: Module.lanebeat.mainAt };
    });
    await sleep(8000);   // the service worker's fetches, if any
    const twice = [...host.requests].filter(([, n]) => n > 1).map(([f, n]) => `${f} x${n}`);
    if (timeline) {
      for (const [f, start, end, bytes] of files) console.log(`  ${f.padEnd(22)} ${start.toFixed(0).padStart(6)} to ${end.toFixed(0).padStart(6)} ms  ${kb(bytes).padStart(8)}`);
      if (main) console.log(`  main() at ${main.toFixed(0)} ms`);
    }
    console.log(`${visit} visit, mid-range phone (4x CPU, 9 Mbit/s, 170 ms, gzip): "tap to play" at ${tap.toFixed(0)} ms, ` +
      `${mb(atTap)} received by then, ${mb(host.sent() - before)} sent in all` + (twice.length ? `; fetched more than once: ${twice.join(', ')}` : ''));
  }
  await chrome.close();
  host.close();
}

// First paint and first frame, on a fresh profile (nothing cached).
if (only.has('boot')) {
  const chrome = await launch(arg('chromium'));
  const page = await openGame(chrome.browser, server.origin, '?nosw', problems);
  const t = await page.evaluate(() => ({
    paint: (performance.getEntriesByName('first-contentful-paint')[0] || {}).startTime,
    frame: Module.lanebeat.startedAt,
  }));
  console.log(`title card first paint: ${t.paint.toFixed(0)} ms; first game frame: ${t.frame.toFixed(0)} ms (localhost, cold)`);
  await chrome.close();
}

// Level_2 played by the bot from its scene.
if (only.has('level')) {
  const chrome = await launch(arg('chromium'));
  const page = await openGame(chrome.browser, server.origin, `?nosw&autoplay&scene=${LEVEL_2_SCENE}`, problems, async (p) => {
    await p.evaluateOnNewDocument(() => {
      window.longTasks = [];
      new PerformanceObserver((l) => { for (const e of l.getEntries()) window.longTasks.push([e.startTime, e.duration]); })
        .observe({ type: 'longtask', buffered: true });
    });
  }, viewport);
  await tapToPlay(page);
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  let peakJs = 0, peakWasm = 0;
  const t0 = Date.now();
  let mark = 0;
  while (Date.now() - t0 < levelSeconds * 1000) {
    await sleep(2000);
    const m = Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((x) => [x.name, x.value]));
    const wasm = await page.evaluate(() => HEAP8.length);
    peakJs = Math.max(peakJs, m.JSHeapTotalSize || 0);
    peakWasm = Math.max(peakWasm, wasm);
    const s = await state(page);
    if (!mark && s.scene === LEVEL_2_SCENE) mark = await page.evaluate(() => performance.now());
    if (s.scene === 4 || s.scene === 5) break;   // the level's result
  }
  const r = await page.evaluate(() => ({
    gaps: Module.lanebeat.frameGaps, work: Module.lanebeat.frameWork, fetches: Module.lanebeat.fetches,
    long: window.longTasks, now: performance.now(), scene: Module.lanebeat.state(),
  }));
  // "After loading": from two seconds after the last song fetch and the scene switch.
  const loaded = Math.max(mark, ...r.fetches.map((f) => f.end)) + 2000;
  let at = r.now - r.gaps.reduce((a, b) => a + b, 0);
  const work = [], gaps = [];
  for (let i = 0; i < r.gaps.length; i++) {
    at += r.gaps[i];
    if (at > loaded) { work.push(r.work[i]); gaps.push(r.gaps[i]); }
  }
  const longAfter = r.long.filter(([start]) => start > loaded);
  console.log(`Level_2 at ${viewport.width}x${viewport.height} CSS px, device pixel ratio ${viewport.deviceScaleFactor} ` +
    `(${r.scene.scene === 4 ? 'won' : 'ended at scene ' + r.scene.scene}), ${work.length} frames after loading:`);
  console.log(`  frame work: median ${pct(work, 0.5).toFixed(2)} ms, p99 ${pct(work, 0.99).toFixed(2)} ms, ` +
    `max ${Math.max(...work).toFixed(2)} ms, over 20 ms: ${work.filter((w) => w > 20).length}`);
  console.log(`  frame gaps: median ${pct(gaps, 0.5).toFixed(2)} ms, p99 ${pct(gaps, 0.99).toFixed(2)} ms, ` +
    `max ${Math.max(...gaps).toFixed(2)} ms, over 20 ms: ${gaps.filter((g) => g > 20).length}`);
  console.log(`  long tasks (> 50 ms) after loading: ${longAfter.length}` +
    (longAfter.length ? ' ' + JSON.stringify(longAfter.map(([s, d]) => [Math.round(s), Math.round(d)])) : '') +
    `; while loading: ${r.long.length - longAfter.length} (longest ${Math.round(Math.max(0, ...r.long.map((l) => l[1])))} ms)`);
  console.log(`  memory: wasm heap ${mb(peakWasm)}, JS heap ${mb(peakJs)} (peaks)`);
  await chrome.close();
}

// Purchases on the mid-range phone's CPU: each on a fresh profile (100 coins
// buy the first song), the tab closed 100 ms after the tap, then the game
// opened again.
if (only.has('purchases')) {
  let lost = 0, done = 0;
  for (let i = 0; i < purchases; i++) {
    const chrome = await launch(arg('chromium'));
    try {
      // (?ads=decline: builds that showed test ads by default show none.)
      let page = await openGame(chrome.browser, server.origin, '?nosw&ads=decline', problems);
      await midRangePhone(page);
      await tapToPlay(page);
      await waitScene(page, 1, 30);
      await touchButton(page, 'Free_Play_Button', 30);
      await waitScene(page, 2, 10);
      await sleep(1500);
      const before = await state(page);
      await touchButton(page, 'Buy_Song_1', 30);
      await sleep(100);
      const shown = await state(page);
      await page.close();
      page = await openGame(chrome.browser, server.origin, '?nosw&ads=decline', problems);
      await page.waitForFunction(() => Module.lanebeat.state().scene >= 1, { timeout: 30000, polling: 50 });
      const after = await state(page);
      done++;
      if (shown.coins === before.coins) console.log(`  purchase ${i + 1}: the tap bought nothing (coins ${before.coins})`);
      else if (after.coins !== shown.coins) lost++;
      console.log(`  purchase ${i + 1}: coins ${before.coins} -> ${shown.coins} shown, ${after.coins} after reopening`);
    } finally {
      await chrome.close();
    }
  }
  console.log(`saves lost when the tab closed 100 ms after a purchase: ${lost} of ${done}`);
}
// The chart clock against the music: the tutorial played by the bot at 4x
// CPU, quiet and with the main thread busy 30 ms of every 50; the mean and
// spread of the judged hits' errors, with the clock taken from the frames
// and latencies the context reports (?audio-clock=simple) and from where the
// context plays each block.
if (only.has('clock')) {
  // --clock-scene 12 (Storm Crown, about 230 hits) pins the mean down better than the tutorial's 24 hits.
  const clockScene = +arg('clock-scene', 6);
  for (const clock of arg('clocks', 'simple,context').split(',')) {
    for (const load of [false, true]) {
      const chrome = await launch(arg('chromium'));
      const page = await openGame(chrome.browser, server.origin, `?nosw&autoplay&hits&scene=${clockScene}&audio-clock=${clock}`, problems,
        async (p) => {
          if (load) await p.evaluateOnNewDocument(() => {
            setInterval(() => { const t = performance.now(); while (performance.now() - t < 30); }, 50);
          });
        }, viewport);
      await midRangePhone(page);
      await tapToPlay(page);
      await page.waitForFunction(() => [4, 5].includes(Module.lanebeat.state().scene), { timeout: 300000, polling: 500 });
      const { hits, gaps } = await page.evaluate(() => ({ hits: Module.lanebeat.hits, gaps: Module.lanebeat.frameGaps.slice(1) }));
      const mean = hits.reduce((a, b) => a + b, 0) / Math.max(1, hits.length);
      const sd = Math.sqrt(hits.reduce((a, b) => a + (b - mean) ** 2, 0) / Math.max(1, hits.length));
      // The bot presses at frames: its errors spread over a frame gap whatever the clock does.
      console.log(`clock ${clock.padEnd(7)} ${load ? 'under load' : 'quiet     '}: ${hits.length} hits, mean error ` +
        `${mean.toFixed(1)} ms, spread (sd) ${sd.toFixed(1)} ms, frame gaps median ${pct(gaps, 0.5).toFixed(1)} ms ` +
        `(p90 ${pct(gaps, 0.9).toFixed(1)}), scene ${(await state(page)).scene}`);
      await chrome.close();
    }
  }
}

server.close();
for (const p of problems) console.log('problem: ' + p);
