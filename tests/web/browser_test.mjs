// The browser build in headless Chromium on a phone-shaped touch screen:
// tap to play; no advertisements by default; the back gesture leaves every
// screen; free play, the tutorial won by the autoplay bot (?autoplay), coins
// still there after a reload; a second run with the test advertisements
// (?ads=test, closed by touch) where each lane is held by a finger and the
// song is lost. Fails on any console error or page error and on a blank
// screenshot.
//   node browser_test.mjs --site DIR [--shots DIR] [--chromium PATH]
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PHONE, arg, button, closeAd, launch, openGame, serve, sleep, state, tapToPlay, toPage, touch, touchButton,
  waitScene } from './harness.mjs';

const site = arg('site');
const shots = arg('shots', join(tmpdir(), 'lanebeat-shots'));
if (!site) { console.error('usage: browser_test.mjs --site DIR [--shots DIR] [--chromium PATH]'); process.exit(2); }
mkdirSync(shots, { recursive: true });

const server = await serve(site);
const chrome = await launch(arg('chromium'));
const problems = [];
let failures = 0, passes = 0;
function check(ok, what) {
  if (ok) { passes++; console.log('ok   ' + what); } else { failures++; console.log('FAIL ' + what); }
  return ok;
}
async function reach(page, scene, seconds, what) {
  return check(await waitScene(page, scene, seconds), `${what} (scene ${scene} within ${seconds} s; at ` +
    JSON.stringify(await state(page)) + ')');
}

// Non-blank: the screenshot has more than a handful of distinct colours.
async function shot(page, name) {
  const file = join(shots, name + '.png');
  const png = await page.screenshot({ encoding: 'base64' });
  writeFileSync(file, Buffer.from(png, 'base64'));
  const colours = await page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    const c = new OffscreenCanvas(img.width, img.height), g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, img.width, img.height).data, seen = new Set();
    for (let i = 0; i < d.length && seen.size < 64; i += 4 * 97) seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    return seen.size;
  }, 'data:image/png;base64,' + png);
  check(colours >= 16, `${name}: screenshot is not blank (${colours} colours) -> ${file}`);
}

// The phone's back gesture goes back in history.
async function back(page) { await page.evaluate(() => history.back()); }
const shown = (page, name, seconds = 5) =>
  page.waitForFunction((n) => Module.lanebeat.button(n), { timeout: seconds * 1000, polling: 100 }, name)
    .then(() => true, () => false);
const gone = (page, name, seconds = 5) =>
  page.waitForFunction((n) => !Module.lanebeat.button(n), { timeout: seconds * 1000, polling: 100 }, name)
    .then(() => true, () => false);

// Every control of a screen at least 48 CSS px on its smaller side on a
// 360 px wide phone (144 canvas units), those not on screen left out.
async function bigEnough(page, where, names) {
  const small = [];
  for (const n of names) {
    const b = await button(page, n);
    if (b && Math.min(b[3], b[4]) * (360 / 1080) < 48) small.push(`${n} ${Math.round(Math.min(b[3], b[4]) / 3)} px`);
  }
  check(small.length === 0, `${where}: controls at least 48 CSS px at 360 px wide (${small.join(', ') || 'all'})`);
}

// From the start screen into each screen by touch and out again by the back
// gesture: free play, story mode, the settings page, key bindings, calibration.
async function walkBack(page) {
  await bigEnough(page, 'start screen', ['Settings_Button', 'Story_Mode_Button', 'Free_Play_Button']);
  for (const [into, scene] of [['Free_Play_Button', 2], ['Story_Mode_Button', 3]]) {
    if (!check(await touchButton(page, into), `back: ${into} is on screen`)) return;
    if (!(await reach(page, scene, 10, `back: ${into} opens its screen`))) return;
    await sleep(300);
    await bigEnough(page, `scene ${scene}`, ['Back_Button', 'Prev_Page_Button', 'Next_Page_Button', 'Level_Left_Button',
      'Level_Right_Button', 'Difficulty_Left_Button', 'Difficulty_Right_Button', 'Start_Level_Button']);
    await back(page);
    if (!(await reach(page, 1, 10, `back: the back gesture leaves scene ${scene}`))) return;
  }
  const pages = [['Settings_Button', 'Settings_Back_Button'], ['Key_Bindings_Button', 'Bindings_Back_Button']];
  for (const [into, out] of pages) {
    // Key bindings sit in the settings' PLAY section.
    if (into === 'Key_Bindings_Button') check(await touchButton(page, 'Settings_Play_Tab'), 'back: the PLAY section');
    check(await touchButton(page, into) && (await shown(page, out)), `back: ${into} opens its page`);
  }
  await shot(page, 'back-bindings');
  for (const [into, out] of pages.reverse()) {
    await back(page);
    check(await gone(page, out), `back: the back gesture closes the page ${into} opened`);
  }
  check(await touchButton(page, 'Settings_Button') && (await touchButton(page, 'Settings_Sound_Tab')) &&
    (await touchButton(page, 'Calibrate_Button')) &&
    (await shown(page, 'Calibration_Back_Button', 10)), 'back: calibration opens from the settings page');
  await shot(page, 'back-calibration');
  await back(page);
  check(await reach(page, 1, 10, 'back: the back gesture leaves calibration') &&
    (await shown(page, 'Settings_Back_Button')), 'back: ...to the settings page it came from');
  await back(page);
  check(await gone(page, 'Settings_Back_Button'), 'back: and closes that page');
}

async function startToFreePlay(page, run, ads) {
  await shot(page, run + '-card');
  check(await tapToPlay(page), `${run}: the tap-to-play card goes away on a touch`);
  if (!(await reach(page, 1, 30, `${run}: the start screen`))) return false;
  if (ads) {
    const up = await page.waitForFunction(() => Module.lanebeat.state().ad, { timeout: 5000, polling: 100 })
      .then(() => true, () => false);
    check(up, `${run}: the start screen's test advertisement comes up`);
    await closeAd(page);
    const s = await state(page);
    check(!s.ad && s.banner, `${run}: the advertisement closes by touch, the test banner stays (${JSON.stringify(s)})`);
  } else {
    await sleep(1500);
    const s = await state(page);
    check(!s.ad && !s.banner, `${run}: no advertisement and no banner by default (${JSON.stringify(s)})`);
    await walkBack(page);
  }
  await shot(page, run + '-start');
  if (!check(await touchButton(page, 'Free_Play_Button'), `${run}: Free_Play_Button is on screen`)) return false;
  return reach(page, 2, 10, `${run}: free play opens`);
}

try {
  // Run 1: the bot wins the tutorial; the reward is saved.
  let page = await openGame(chrome.browser, server.origin, '?autoplay', problems);
  const paint = await page.evaluate(() => (performance.getEntriesByName('first-contentful-paint')[0] || {}).startTime);
  console.log(`first contentful paint ${Math.round(paint)} ms`);
  if (await startToFreePlay(page, 'won', false)) {
    const before = (await state(page)).coins;
    check(await touchButton(page, 'Play_Tutorial'), 'won: Play_Tutorial is on screen');
    if (await reach(page, 6, 30, 'won: the tutorial loads')) {
      await sleep(3000);
      await bigEnough(page, 'song', ['Pause_Button']);
      // A touch on the bar at the top is no lane press (the bot misses nothing).
      for (const x of [150, 450, 750]) await touch(page, { x, y: 1650 });
      await sleep(300);
      const after = await state(page);
      check(after.misses === 0, `won: touches on the top bar press no lane (misses ${after.misses})`);
      await sleep(3000);
      await shot(page, 'won-song');
      if (await reach(page, 4, 120, 'won: the bot wins the tutorial')) {
        await sleep(1500);
        await shot(page, 'won-result');
        const after = await state(page);
        const frames = await page.evaluate(() => Module.lanebeat.frames);
        check(frames > 600, `won: the page kept drawing through the song (${frames} frames)`);
        check(after.coins > before, `won: coins grow (${before} -> ${after.coins})`);
        if (await shown(page, 'Win_Home_Button', 5)) {
          await bigEnough(page, 'win screen', ['Claim_Button', 'Next_Button', 'Win_Home_Button']);
          await back(page);
          await reach(page, 1, 10, 'won: the back gesture leaves the win screen');
        } else check(false, 'won: the win screen shows HOME');
        await page.reload({ waitUntil: 'load' });
        await page.waitForFunction(() => Module.lanebeat && Module.lanebeat.state().scene >= 1, { timeout: 60000, polling: 100 });
        const again = await state(page);
        check(again.coins === after.coins, `won: coins still ${after.coins} after a reload (${again.coins})`);
        // A second tab beside this one waits for the lock, then only shows the progress.
        const second = await openGame(chrome.browser, server.origin, '', problems);
        await second.waitForFunction(() => Module.lanebeat.state().scene >= 1, { timeout: 60000, polling: 100 });
        const badge = await second.evaluate(() => !document.getElementById('readonly').classList.contains('hidden'));
        const theirs = await state(second);
        check(badge && theirs.coins === after.coins,
              `won: a second tab is marked read-only and shows the same coins (${badge}, ${theirs.coins})`);
        await second.close();
        // Offline after the first visit: the service worker serves the game.
        const worker = await page.evaluate(() => navigator.serviceWorker.ready.then(() => true, () => false));
        await sleep(1000);
        await page.setOfflineMode(true);
        await page.reload({ waitUntil: 'load' });
        const offline = await page.waitForFunction(() => window.Module && Module.lanebeat && Module.lanebeat.state().scene >= 1,
          { timeout: 60000, polling: 100 }).then(() => true, () => false);
        check(worker && offline, `won: the game starts again offline (service worker ${worker ? 'ready' : 'missing'})`);
        await page.setOfflineMode(false);
        // On its side the phone shows the turn card, upright the game again.
        const turn = () => page.evaluate(() => getComputedStyle(document.getElementById('turn')).display !== 'none');
        await page.setViewport({ ...PHONE, width: PHONE.height, height: PHONE.width });
        const sideways = await turn();
        await shot(page, 'won-landscape');
        await page.setViewport(PHONE);
        check(sideways && !(await turn()), 'won: a phone on its side is asked to turn upright, and upright plays on');
      }
    }
  }
  await page.close();

  // A reload's old page can still hold the saves' lock when the new one asks
  // for it: the new one waits and is the writer, not a read-only tab.
  const holder = await chrome.browser.newPage();
  await holder.goto(server.origin + '/no-such-page');
  await holder.evaluate(() => {
    navigator.locks.request('lanebeat-saves', async () => {
      const until = Date.now() + 10000;
      while (Date.now() < until && !(await navigator.locks.query()).pending.length) await new Promise((r) => setTimeout(r, 20));
      await new Promise((r) => setTimeout(r, 300));
    });
  });

  // Run 2, with the test advertisements: each finger holds its lane's touch
  // area down until it lifts; nothing is played and the song is lost.
  page = await openGame(chrome.browser, server.origin, '?ads=test', problems);
  await page.waitForFunction(() => Module.lanebeat.state().scene >= 1, { timeout: 60000, polling: 100 });
  check(await page.evaluate(() => document.getElementById('readonly').classList.contains('hidden')),
        'lost: a page started while the last one lets go of the saves is the one that saves');
  await holder.close();
  if (await startToFreePlay(page, 'lost', true)) {
    check(await touchButton(page, 'Play_Tutorial'), 'lost: Play_Tutorial is on screen');
    if (await reach(page, 6, 30, 'lost: the tutorial loads')) {
      await sleep(1000);
      const held = [];
      for (const name of ['left', 'down', 'up', 'right']) {
        const b = await button(page, 'Touch_' + name);
        if (!b) { held.push('no ' + name + ' lane at ' + JSON.stringify(await state(page))); continue; }
        const at = await toPage(page, { x: b[0], y: 700 });
        await page.touchscreen.touchStart(at.x, at.y);
        await sleep(120);
        held.push(((await button(page, 'Touch_' + name)) || [])[2]);
        await page.touchscreen.touchEnd();
        await sleep(150);
      }
      check(held.every((h) => h === true), `lost: a touch holds its lane (${held})`);
      // The phone's back gesture goes back in history: it pauses the song
      // (the pause brings a test advertisement), and the song resumes.
      await page.evaluate(() => history.back());
      const paused = await page.waitForFunction(() => Module.lanebeat.button('Resume_Button'), { timeout: 5000, polling: 100 })
        .then(() => true, () => false);
      check(paused, 'lost: going back pauses the song');
      await closeAd(page);
      await bigEnough(page, 'pause page', ['Resume_Button', 'Restart_Button', 'Menu_Button', 'Vibrator_Button']);
      check(await touchButton(page, 'Resume_Button', 5), 'lost: Resume_Button resumes it');
      await shot(page, 'lost-song');
      if (await reach(page, 5, 120, 'lost: the song is lost')) {
        await closeAd(page);
        await shot(page, 'lost-result');
        check(await shown(page, 'Lose_Menu_Button', 5), 'lost: the lose screen shows MENU');
        await bigEnough(page, 'lose screen', ['Continue_Button', 'Replay_Button', 'Lose_Menu_Button']);
        await back(page);
        await reach(page, 2, 10, 'lost: the back gesture leaves the lose screen, as MENU does, for free play');
      }
    }
  }
  await page.close();
  // Run 3: a second build deployed over the first, on a host that lets the
  // browser cache every file for a day. The first visit fetches each of the
  // game's files once; the next visit runs the second build, all of it.
  const first = mkdtempSync(join(tmpdir(), 'lanebeat-site-'));
  const second = mkdtempSync(join(tmpdir(), 'lanebeat-site-'));
  cpSync(site, first, { recursive: true });
  cpSync(site, second, { recursive: true });
  writeFileSync(join(second, 'lanebeat.js'), readFileSync(join(second, 'lanebeat.js'), 'utf8') + "\nwindow.lanebeatBuild = 'second';\n");
  const sw = readFileSync(join(second, 'sw.js'), 'utf8');
  writeFileSync(join(second, 'sw.js'), sw.replace(/const VERSION = '([^']*)'/, "const VERSION = '$1-second'"));
  const host = await serve(first, { cache: 'public, max-age=86400' });
  try {
    page = await openGame(chrome.browser, host.origin, '', problems);
    await page.waitForFunction(() => navigator.serviceWorker.controller, { timeout: 10000 });
    const kept = await page.waitForFunction(async () => {
      const c = await caches.open((await caches.keys()).find((k) => k.startsWith('lanebeat-')));
      return (await Promise.all(['lanebeat.js', 'lanebeat.wasm', 'lanebeat.data'].map((f) => c.match(f)))).every((r) => r);
    }, { timeout: 10000, polling: 200 }).then(() => true, () => false);
    check(kept, 'deploy: the first visit keeps the game\'s files for offline play');
    const twice = ['/lanebeat.js', '/lanebeat.wasm', '/lanebeat.data', '/bundles.json'].filter((f) => host.requests.get(f) !== 1);
    check(twice.length === 0, `deploy: the first visit fetches each of the game's files once (${twice.map((f) => f + ' ' +
      host.requests.get(f)).join(', ') || 'all once'})`);
    host.setSite(second);
    await page.reload({ waitUntil: 'load' });
    const replaced = await page.waitForFunction(() => window.lanebeatBuild === 'second' &&
      document.getElementById('tap').textContent === 'tap to play', { timeout: 60000, polling: 200 }).then(() => true, () => false);
    // The replaced build's worker may finish a fetch after the hand-over; the new one drops what it leaves.
    await page.waitForFunction(async () => (await caches.keys()).length === 1, { timeout: 15000, polling: 250 }).catch(() => {});
    const versions = await page.evaluate(() => caches.keys());
    check(replaced && versions.length === 1 && versions[0].endsWith('-second'),
      `deploy: the next visit runs the second build, its cache the only one (${versions})`);
    check(await tapToPlay(page) && (await waitScene(page, 1, 30)), 'deploy: the second build plays');
    await page.close();
  } finally {
    host.close();
    rmSync(first, { recursive: true, force: true });
    rmSync(second, { recursive: true, force: true });
  }
  // Run 4: a host whose files must be fetched again every time (no-cache,
  // no validators). What the first visit fetched before the service worker
  // ran (the menus' music, fetched while the game starts) is kept by the
  // worker from the browser's copies: the second visit sends nothing.
  const plain = await serve(site);
  try {
    page = await openGame(chrome.browser, plain.origin, '', problems);
    check(await tapToPlay(page) && (await waitScene(page, 1, 30)), 'no-cache host: the start screen (its music fetched after the boot)');
    const menu = await page.waitForFunction(async () => {
      const c = await caches.open((await caches.keys()).find((k) => k.startsWith('lanebeat-')) || 'none');
      return !!(await c.match('content/music/menu.ogg'));
    }, { timeout: 10000, polling: 200 }).then(() => true, () => false);
    check(menu, 'no-cache host: the service worker keeps the menus\' music the first visit fetched');
    plain.requests.clear();
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => document.getElementById('tap').textContent === 'tap to play', { timeout: 60000 });
    check(await tapToPlay(page) && (await waitScene(page, 1, 30)), 'no-cache host: the second visit plays');
    const fetched = [...plain.requests.keys()].filter((f) => f.includes('/content/') || f.startsWith('/lanebeat.'));
    check(fetched.length === 0, `no-cache host: the second visit fetches no game file again (${fetched.join(', ') || 'none'})`);
    await page.close();
  } finally {
    plain.close();
  }
} catch (e) {
  problems.push('test: ' + (e.stack || e));
} finally {
  await chrome.close();
  server.close();
}
for (const p of problems) check(false, p);
console.log(`${passes} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
