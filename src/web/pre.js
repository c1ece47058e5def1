// The page side of the game, run before main(): the save folder from
// IndexedDB, the list of files that arrive later, and what web_page.cpp calls.
// index.html shows the cards and the loading bar; it sets Module.page.
var lanebeat = Module.lanebeat = {
  persistent: false,
  lazy: {},            // content path -> { url, bytes, state: 'stub' | 'fetching' | 'here' }
  syncing: false,
  syncAgain: 0,
  frames: 0,
  // Per frame, for the benchmarks: ms since the previous frame and ms of work.
  frameGaps: [],
  frameWork: [],
  lastFrame: 0,
  fetches: [],         // { path, start, end } of each song fetch (ms, page clock)
  hits: [],            // ?hits: each judged hit's error in ms

  query(name) {
    const q = new URLSearchParams(location.search);
    return q.has(name) ? q.get(name) : null;
  },
  // Seconds from the mixer's render of the last block to its first sample
  // being heard: where the audio context will play the block (playbackTime)
  // on its output clock (getOutputTimestamp, output latency included). A late
  // callback on a starved CPU shows here, so the chart clock follows the
  // music instead of the frames. Before the first block: the context's
  // reported latencies.
  renderToHeard: null,
  outputLatency() {
    const ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (!ctx) return 0;
    if (lanebeat.renderToHeard !== null && lanebeat.query('audio-clock') !== 'simple') return lanebeat.renderToHeard;
    return (ctx.baseLatency || 0) + (ctx.outputLatency || 0);
  },
  followPlayback() {
    const SDL2 = Module.SDL2, node = SDL2 && SDL2.audio && SDL2.audio.scriptProcessorNode;
    if (!node || node.lanebeatFollowed || !SDL2.audioContext.getOutputTimestamp) return;
    node.lanebeatFollowed = true;
    const sdl = node.onaudioprocess;
    node.onaudioprocess = (e) => {
      const ts = SDL2.audioContext.getOutputTimestamp(), now = performance.now();
      if (ts.performanceTime > 0) lanebeat.renderToHeard = (ts.performanceTime - now) / 1000 + (e.playbackTime - ts.contextTime);
      sdl.call(node, e);
    };
  },
  page() { return Module.page || { progress() {}, message() {}, ready() {}, fatal() {}, readOnly() {} }; },

  // A file that comes later is ready once it and what comes with it (a
  // song's pictures with its music) are here; asking starts their fetches.
  needs: {},
  prefetch: [],
  contentReady(path) {
    let ready = true;
    for (const p of [path, ...(lanebeat.needs[path] || [])]) {
      const f = lanebeat.lazy[p];
      if (!f || f.state === 'here') continue;
      if (f.state === 'stub') lanebeat.fetchContent(p, f);
      ready = false;
    }
    return ready;
  },
  // All fetches under way share one progress bar.
  loading: { files: 0, got: 0, total: 0 },
  fetchContent(path, f) {
    f.state = 'fetching';
    const log = { path, start: performance.now(), end: 0 };
    lanebeat.fetches.push(log);
    const page = lanebeat.page(), all = lanebeat.loading;
    all.files++;
    all.total += f.bytes;
    page.progress(all.got, all.total);
    let got = 0;
    const viaWorker = !!(navigator.serviceWorker && navigator.serviceWorker.controller);
    const finished = () => {
      all.files--;
      if (all.files === 0) { all.got = all.total = 0; page.progress(-1, 0); }
    };
    fetch(f.url).then(async (r) => {
      if (!r.ok) throw new Error('HTTP ' + r.status);
      const reader = r.body.getReader();
      const parts = [];
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        parts.push(value);
        got += value.length;
        all.got += value.length;
        page.progress(all.got, all.total);
      }
      const data = new Uint8Array(got);
      let at = 0;
      for (const p of parts) { data.set(p, at); at += p.length; }
      FS.writeFile('/content/' + path, data);
      f.state = 'here';
      if (!viaWorker) lanebeat.keepInWorker([f.url]);
      log.end = performance.now();
      finished();
    }).catch((e) => {
      // Offline and not cached yet: say so and try again; the song waits.
      all.got -= got;
      all.total -= f.bytes;
      finished();
      page.message('Cannot download ' + path + ' (' + e.message + '), retrying…');
      setTimeout(() => { f.state = 'stub'; }, 3000);
    });
  },

  // Files fetched while no service worker had the page: the worker keeps
  // them from the browser's copies once it runs (first visit, sw.js).
  unkept: [],
  keepInWorker(urls) {
    const c = navigator.serviceWorker && navigator.serviceWorker.controller;
    if (c) c.postMessage({ keep: urls });
    else lanebeat.unkept.push(...urls);
  },
  workerRuns() {
    if (lanebeat.unkept.length) lanebeat.keepInWorker(lanebeat.unkept.splice(0));
  },

  // One sync at a time; a commit made meanwhile gets the next one. `covers`
  // is the game's count of commits the sync started after.
  syncSaves(covers) {
    if (lanebeat.syncing) { lanebeat.syncAgain = Math.max(lanebeat.syncAgain || 0, covers); return; }
    lanebeat.syncing = true;
    const done = (err) => {
      if (err) console.warn('saving to IndexedDB failed: ' + err);
      else if (Module.calledRun) Module._lb_web_saves_synced(covers);
      lanebeat.synced = (lanebeat.synced || 0) + 1;
      if (lanebeat.syncAgain) { covers = lanebeat.syncAgain; lanebeat.syncAgain = 0; FS.syncfs(false, done); return; }
      lanebeat.syncing = false;
    };
    FS.syncfs(false, done);
  },
  // The commits IndexedDB may not have yet, kept synchronously: a tab closed
  // right after a purchase still has it here on the next start.
  journalKey: 'lanebeat-saves-journal',
  keepJournal(text) {
    try {
      if (text) localStorage.setItem(lanebeat.journalKey, text);
      else localStorage.removeItem(lanebeat.journalKey);
    } catch (e) { console.warn('the saves journal cannot be kept: ' + e.message); }
  },
  journalText() {
    try { return localStorage.getItem(lanebeat.journalKey) || ''; } catch (e) { return ''; }
  },
  // Without Web Locks (a plain-http address that is not localhost) one tab
  // still saves: the writer stamps a key in localStorage every second; a tab
  // that finds a fresh stamp of another's is read-only.
  heartbeatLock(done) {
    const KEY = 'lanebeat-writer', me = Math.random().toString(36).slice(2) + Date.now().toString(36);
    const read = () => { try { return JSON.parse(localStorage.getItem(KEY) || 'null'); } catch (e) { return null; } };
    const beat = () => { try { localStorage.setItem(KEY, JSON.stringify({ id: me, t: Date.now() })); } catch (e) {} };
    const held = read();
    if (held && held.id && held.id !== me && Date.now() - held.t < 10000) { done(false); return; }
    beat();
    // Two tabs opening together: the last stamp wins, the other sees it.
    setTimeout(() => {
      const now = read();
      if (now && now.id !== me) { done(false); return; }
      setInterval(beat, 1000);
      // A newcomer that took a slow (hidden) writer's stamp for stale gets it back at once.
      addEventListener('storage', (e) => { if (e.key === KEY && e.newValue && JSON.parse(e.newValue).id !== me) beat(); });
      addEventListener('pagehide', () => { const n = read(); if (n && n.id === me) localStorage.removeItem(KEY); });
      done(true);
    }, 250);
  },
  started() { lanebeat.followPlayback(); lanebeat.page().ready(); },
  frameDone(workMs) {
    const t = performance.now();
    if (lanebeat.frameGaps.length >= 100000) { lanebeat.frameGaps = []; lanebeat.frameWork = []; }
    lanebeat.frameGaps.push(lanebeat.lastFrame ? t - lanebeat.lastFrame : 0);
    lanebeat.frameWork.push(workMs);
    if (!lanebeat.startedAt) lanebeat.startedAt = t;
    lanebeat.lastFrame = t;
    lanebeat.frames++;
  },
  fatal(text) { console.error(text); lanebeat.page().fatal(text); },
  back() { Module._lb_web_back(); },
  // Test hooks (tests/web): a named button's canvas position, the game's state.
  button(name) {
    if (!Module.calledRun) return null;   // before main() there is no game to ask
    const n = lengthBytesUTF8(name) + 1, p = _malloc(n);
    stringToUTF8(name, p, n);
    const out = JSON.parse(UTF8ToString(Module._lb_web_button(p)));
    _free(p);
    return out;
  },
  state() { return Module.calledRun ? JSON.parse(UTF8ToString(Module._lb_web_state())) : { scene: -1 }; },
};

// The boot is here and main() is about to run: the network is free for what
// the start screen needs (the menus' music), which comes while the game starts.
Module.onRuntimeInitialized = () => {
  lanebeat.mainAt = performance.now();
  for (const path of lanebeat.prefetch) lanebeat.contentReady(path);
};
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir('/save');
  FS.mount(IDBFS, {}, '/save');
  addRunDependency('lanebeat-saves');
  FS.syncfs(true, function (err) {
    if (err) console.warn('reading saved progress from IndexedDB failed: ' + err);
    removeRunDependency('lanebeat-saves');
  });
  // One tab of the game saves; the lock is held until the tab goes.
  lanebeat.firstTab = true;
  addRunDependency('lanebeat-tab');
  if (navigator.locks) {
    // A reload finds the page it replaces still holding the lock for a
    // moment; only a tab that keeps it longer is another tab of the game.
    const waiting = new AbortController();
    const giveUp = setTimeout(() => waiting.abort(), 2000);
    navigator.locks.request('lanebeat-saves', { signal: waiting.signal }, () => {
      clearTimeout(giveUp);
      removeRunDependency('lanebeat-tab');
      return new Promise(() => {});
    }).catch((e) => {
      if (e && e.name === 'AbortError') lanebeat.firstTab = false;
      removeRunDependency('lanebeat-tab');
    });
  } else {
    lanebeat.heartbeatLock((writer) => { lanebeat.firstTab = writer; removeRunDependency('lanebeat-tab'); });
  }
  addRunDependency('lanebeat-bundles');
  fetch('bundles.json').then((r) => r.json()).then((list) => {
    for (const path in list.lazy) lanebeat.lazy[path] = { url: list.lazy[path].url, bytes: list.lazy[path].bytes, state: 'stub' };
    lanebeat.needs = list.needs || {};
    lanebeat.prefetch = list.prefetch || [];
  }).catch((e) => console.warn('no song list (bundles.json): ' + e.message))
    .finally(() => removeRunDependency('lanebeat-bundles'));
  if (navigator.storage && navigator.storage.persist) {
    navigator.storage.persist().then((granted) => { lanebeat.persistent = granted; }, () => {});
  }
});
