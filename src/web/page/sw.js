// Offline play. Each build has its own cache, named by its version.
// - First visit: nothing is fetched twice. The page registers the worker
//   once the game's files are downloaded, and the worker keeps the copies
//   the browser has already (cache: 'force-cache'), and so the content
//   files the page fetched before it ran (it names them); what the page
//   fetches later (songs) it keeps as it passes.
// - A new build: its worker fetches all of its boot files past the HTTP
//   cache (cache: 'reload'), so it never keeps an old file under a new
//   name, and waits. The page lets it take over before the player starts,
//   or at the next start before anything of the game runs, and loads again:
//   the new build whole.
const VERSION = '@VERSION@';
const CACHE = 'lanebeat-' + VERSION;
const BOOT = @BOOT_FILES@;

self.addEventListener('install', (e) => {
  e.waitUntil((async () => {
    const first = !(await caches.keys()).some((k) => k.startsWith('lanebeat-'));
    const c = await caches.open(CACHE);
    await Promise.all(BOOT.map(async (name) => {
      const r = await fetch(new Request(name, { cache: first ? 'force-cache' : 'reload' }));
      if (!r.ok) throw new Error(name + ': HTTP ' + r.status);
      await c.put(name, r);
    }));
    if (first) await self.skipWaiting();
  })());
});

self.addEventListener('message', (e) => {
  if (e.data === 'take-over') self.skipWaiting();
  // Files the page fetched before this worker had it: kept from the
  // browser's own copies, not fetched again.
  else if (e.data && Array.isArray(e.data.keep)) e.waitUntil(keepFetched(e.data.keep));
});

async function keepFetched(urls) {
  if (!(await caches.has(CACHE))) return;   // a newer build has taken over (and deleted this one's cache)
  const c = await caches.open(CACHE);
  await Promise.all(urls.map(async (u) => {
    const url = new URL(u, location);
    if (url.origin !== location.origin || !url.pathname.includes('/content/') || await c.match(url.href)) return;
    const r = await fetch(new Request(url.href, { cache: 'force-cache' }));
    if (r.ok) await c.put(url.href, r);
  }));
}

// Every other build's cache. Also done by the running build while no newer
// one is on its way: the worker it replaced can still be finishing a fetch
// and make its deleted cache anew.
const dropOthers = () => caches.keys()
  .then((keys) => Promise.all(keys.filter((k) => k.startsWith('lanebeat-') && k !== CACHE).map((k) => caches.delete(k))));

self.addEventListener('activate', (e) => {
  e.waitUntil(dropOthers().then(() => self.clients.claim()));
});

const kept = (path) => path.includes('/content/') || BOOT.some((b) => b !== './' && path.endsWith('/' + b));

self.addEventListener('fetch', (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.origin !== location.origin) return;
  // The page's query string chooses test modes, not other files.
  const page = e.request.mode === 'navigate' || url.pathname.endsWith('/') || url.pathname.endsWith('/index.html');
  const key = page ? new URL('./', location).href : e.request;
  e.respondWith((async () => {
    // A newer build took over and deleted this one's cache: opening it
    // would make it anew beside the newer one's, for good.
    if (!(await caches.has(CACHE))) return fetch(e.request);
    if (!self.registration.installing && !self.registration.waiting) e.waitUntil(dropOthers());
    const c = await caches.open(CACHE);
    const hit = await c.match(key, { ignoreSearch: true });
    if (hit) return hit;
    const r = await fetch(e.request);
    if (r.ok && (page || kept(url.pathname))) c.put(key, r.clone());
    return r;
  })());
});
