// The page side of the game, run before main(): the save folder from
// IndexedDB, the list of files that arrive later, and what web_page.cpp calls.
// index.html shows the cards and the loading bar; it sets Module.page.
var lanebeat = Module.lanebeat = {
  persistent: false,
  lazy: {},            // content path -> { url, bytes, state: 'stub' | 'fetching' | 'here' }
  syncing: false,
  syncAgain: false,
  frames: 0,
  // Per frame, for the benchmarks: ms since the previous frame and ms of work.
  frameGaps: [],
  frameWork: [],
  lastFrame: 0,
  fetches: [],         // { path, start, end } of each song fetch (ms, page clock)

  query(name) {
    const q = new URLSearchParams(location.search);
    return q.has(name) ? q.get(name) : null;
  },
  outputLatency() {
    const ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (!ctx) return 0;
    return (ctx.baseLatency || 0) + (ctx.outputLatency || 0);
  },
  page() { return Module.page || { progress() {}, message() {}, ready() {}, fatal() {} }; },

  contentReady(path) {
    const f = lanebeat.lazy[path];
    if (!f || f.state === 'here') return true;
    if (f.state === 'stub') lanebeat.fetchContent(path, f);
    return false;
  },
  fetchContent(path, f) {
    f.state = 'fetching';
    const log = { path, start: performance.now(), end: 0 };
    lanebeat.fetches.push(log);
    const page = lanebeat.page();
    page.progress(0, f.bytes);
    fetch(f.url).then(async (r) => {
      if (!r.ok) throw new Error('HTTP ' + r.status);
      const reader = r.body.getReader();
      const parts = [];
      let got = 0;
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        parts.push(value);
        got += value.length;
        page.progress(got, f.bytes);
      }
      const data = new Uint8Array(got);
      let at = 0;
      for (const p of parts) { data.set(p, at); at += p.length; }
      FS.writeFile('/content/' + path, data);
      f.state = 'here';
      log.end = performance.now();
      page.progress(-1, 0);
    }).catch((e) => {
      // Offline and not cached yet: say so and try again; the song waits.
      page.message('Cannot download ' + path + ' (' + e.message + '), retrying…');
      setTimeout(() => { f.state = 'stub'; }, 3000);
    });
  },

  syncSaves() {
    if (lanebeat.syncing) { lanebeat.syncAgain = true; return; }
    lanebeat.syncing = true;
    const done = (err) => {
      if (err) console.warn('saving to IndexedDB failed: ' + err);
      if (lanebeat.syncAgain) { lanebeat.syncAgain = false; FS.syncfs(false, done); return; }
      lanebeat.syncing = false;
      lanebeat.synced = (lanebeat.synced || 0) + 1;
    };
    FS.syncfs(false, done);
  },
  started() { lanebeat.page().ready(); },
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
  if (navigator.locks) {
    addRunDependency('lanebeat-tab');
    navigator.locks.request('lanebeat-saves', { ifAvailable: true }, (lock) => {
      lanebeat.firstTab = lock !== null;
      removeRunDependency('lanebeat-tab');
      return lock ? new Promise(() => {}) : undefined;
    }).catch(() => removeRunDependency('lanebeat-tab'));
  }
  addRunDependency('lanebeat-bundles');
  fetch('bundles.json').then((r) => r.json()).then((list) => {
    for (const path in list.lazy) lanebeat.lazy[path] = { url: list.lazy[path].url, bytes: list.lazy[path].bytes, state: 'stub' };
  }).catch((e) => console.warn('no song list (bundles.json): ' + e.message))
    .finally(() => removeRunDependency('lanebeat-bundles'));
  if (navigator.storage && navigator.storage.persist) {
    navigator.storage.persist().then((granted) => { lanebeat.persistent = granted; }, () => {});
  }
});

// A closed or hidden tab writes through whatever is still pending.
addEventListener('visibilitychange', () => { if (document.visibilityState === 'hidden' && Module.calledRun) lanebeat.syncSaves(); });
