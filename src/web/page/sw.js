// Offline play: the boot files are cached on install; songs are cached the
// first time they are fetched. A new build (new version) replaces the cache.
const VERSION = '@VERSION@';
const CACHE = 'lanebeat-' + VERSION;
const BOOT = @BOOT_FILES@;

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE).then((c) => c.addAll(BOOT)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (e) => {
  e.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('lanebeat-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.origin !== location.origin) return;
  // The page's query string chooses test modes, not other files.
  const key = url.pathname.endsWith('/') || url.pathname.endsWith('/index.html') ? new Request(url.origin + url.pathname) : e.request;
  e.respondWith(caches.open(CACHE).then(async (c) => {
    const hit = await c.match(key, { ignoreSearch: true });
    if (hit) return hit;
    const r = await fetch(e.request);
    if (r.ok && url.pathname.includes('/content/')) c.put(e.request, r.clone());
    return r;
  }));
});
