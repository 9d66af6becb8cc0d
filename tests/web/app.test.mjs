// The page as a phone's app: installable (no installability errors from Chromium), played offline
// after one visit, a new build taken at the next start with the old copy gone and a mixed one refused,
// arena traffic never answered from the offline copy, a single-player match paused while the phone is
// upright and resumed by a tap once it is sideways again, the first tap of a settled menu taken, and
// the full screen, the landscape lock and the wake lock asked for at the tap that starts a match.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { Fingers, bundleDir, launch, launchProfile, openPage, phone, screenshot, serve, testQuery, waitForState,
         waitFrames } from './harness.mjs';

let browser;
const W = phone.viewport.width, H = phone.viewport.height;  // CSS pixels
const dpr = phone.deviceScaleFactor;
const shots = process.env.ZOZI_WEB_SHOTS;

before(async () => {
  browser = await launch();
});

after(async () => {
  await browser?.close();
});

const isGreen = ([r, g, b]) => g > 150 && g - r > 60 && g - b > 60;
const isPurple = ([r, g, b]) => b > 170 && r > 60 && r < 180 && g < 120;
const isWhite = ([r, g, b]) => r > 200 && g > 200 && b > 200;

// The centroid of the pixels of a region (CSS pixels) that pass `test`.
function centroid(shot, x, y, w, h, test) {
  let n = 0, sx = 0, sy = 0;
  for (let py = Math.round(y * dpr); py < Math.round((y + h) * dpr); ++py)
    for (let px = Math.round(x * dpr); px < Math.round((x + w) * dpr); ++px)
      if (test(shot.pixel(px, py))) {
        ++n;
        sx += px;
        sy += py;
      }
  return { n, x: n ? sx / n / dpr : 0, y: n ? sy / n / dpr : 0 };
}

async function settledMenu(page) {
  await waitForState(page, (s) => s.screen === 'menu' && s.settled, 'the menu', { frames: 1200 });
  await waitFrames(page, 2);
  return screenshot(page);
}

// "SinglePlayer Game" (green) or "MultiPlayer Game" (purple) of the settled menu, tapped.
async function startMatch(page, fingers, which = 'single') {
  const shot = await settledMenu(page);
  const b = which === 'single' ? centroid(shot, W * 0.3, H * 0.65, W * 0.4, H * 0.35, isGreen)
                               : centroid(shot, W * 0.3, H * 0.45, W * 0.4, H * 0.3, isPurple);
  assert.ok(b.n > 10000, `the ${which} button (${b.n} pixels)`);
  await fingers.tap(1, b.x, b.y);
  return waitForState(page, (s) => s.screen === 'match' && s.settled && s.alive, 'the match');
}

// The offline copy is complete: the worker that made it is active and its cache holds every file.
async function offlineCopyReady(page) {
  // Waits on the worker's state; an install that failed leaves no registration, and that fails here.
  const r = await page.evaluate(async () => {
    const began = performance.now();
    for (;;) {
      const reg = await navigator.serviceWorker.getRegistration();
      if (reg && reg.active && reg.active.state === 'activated') break;
      const pending = reg && (reg.installing || reg.waiting);
      if ((reg && !reg.active && !pending) || performance.now() - began > 60000) return null;
      await new Promise((r) => setTimeout(r, 20));
    }
    const names = await caches.keys();
    const keys = names.length === 1 ? await (await caches.open(names[0])).keys() : [];
    return { names, files: keys.map((r) => new URL(r.url).pathname).sort() };
  });
  assert.ok(r, 'the offline copy was made');
  return r;
}

// The bundle's files as sw.js lists them.
function listedFiles(dir) {
  const sw = fs.readFileSync(path.join(dir, 'sw.js'), 'utf8');
  return [...sw.matchAll(/^ {2}\['([^']+)', '([0-9a-f]{64})'\],$/gm)].map((m) => m[1]);
}

function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

test('installable: a manifest with icons, landscape and standalone, and no installability errors', async () => {
  const server = await serve();
  const profile = tempDir('zozi-profile-');
  const context = await launchProfile(profile, phone);
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(server.url + testQuery);
    await settledMenu(page);
    await offlineCopyReady(page);
    const cdp = await context.newCDPSession(page);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const manifest = JSON.parse(fs.readFileSync(path.join(bundleDir, 'manifest.webmanifest'), 'utf8'));
    assert.equal(manifest.display, 'standalone');
    assert.equal(manifest.orientation, 'landscape');
    const sizes = manifest.icons.map((i) => `${i.sizes} ${i.purpose}`);
    for (const want of ['192x192 any', '512x512 any', '512x512 maskable']) assert.ok(sizes.includes(want), want);
    for (const icon of manifest.icons) {
      const png = fs.readFileSync(path.join(bundleDir, icon.src));
      assert.equal(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, icon.sizes, icon.src);
    }

    // Installed and started as an app (this Chromium opens it in a tab of its own when headless).
    const { manifestId } = await cdp.send('Page.getAppManifestId').catch(() => ({ manifestId: server.url }));
    await cdp.send('PWA.install', { manifestId });
    const launched = context.waitForEvent('page');
    await cdp.send('PWA.launch', { manifestId });
    const app = await launched;
    await app.bringToFront();
    await waitForState(app, (s) => s.screen === 'menu' && s.settled, 'the installed app\'s menu', { ceilingMs: 30000 });
    await waitFrames(app, 2);
    if (shots) await app.screenshot({ path: path.join(shots, 'installed.png') });
  } finally {
    await context.close();
    await server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
});

test('after one visit the page starts and plays with the network off, asking the server for nothing', async () => {
  const server = await serve();
  const context = await browser.newContext(phone);
  try {
    const { page, errors } = await openPage(browser, server.url + testQuery, { context });
    await settledMenu(page);
    const copy = await offlineCopyReady(page);
    assert.deepEqual(copy.files, listedFiles(bundleDir).map((f) => '/' + f).sort());

    const asked = server.requests.length;
    await context.setOffline(true);
    await page.reload();
    const fingers = await Fingers.on(page);
    await startMatch(page, fingers);
    assert.ok(await page.evaluate(() => !!navigator.serviceWorker.controller), 'the page runs on its offline copy');
    // Steered for a while: the match goes on.
    await fingers.start(2, W * 0.5, H * 0.5);
    await fingers.drag(2, W * 0.5, H * 0.2, 8);
    await fingers.end(2);
    await waitFrames(page, 60);
    // The browser's own check for a new build (sw.js, as it does at every start) is all it asked for:
    // Chromium's offline mode does not cover that check.
    assert.deepEqual(server.requests.slice(asked).filter((p) => p !== '/sw.js'), []);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await server.close();
  }
});

// The bundle in `dir` rebuilt as `version` with index.html marked so: sw.js gets the version and the
// new page's hash, or, with `mixed`, an old hash for it (a build whose files do not belong together).
function nextBuild(dir, version, { mixed = false } = {}) {
  const indexPath = path.join(dir, 'index.html');
  const index = fs.readFileSync(indexPath, 'utf8').replace(/<title>/, `<meta name="zozi-build" content="${version}">\n<title>`);
  fs.writeFileSync(indexPath, index);
  const hash = crypto.createHash('sha256').update(mixed ? 'not this page' : index).digest('hex');
  const swPath = path.join(dir, 'sw.js');
  const sw = fs.readFileSync(swPath, 'utf8')
    .replace(/^const version = '[^']*';$/m, `const version = '${version}';`)
    .replace(/^ {2}\['index\.html', '[0-9a-f]{64}'\],$/m, `  ['index.html', '${hash}'],`);
  fs.writeFileSync(swPath, sw);
}

const buildOf = (page) => page.evaluate(() => document.querySelector('meta[name="zozi-build"]')?.content || 'first');

// The build of the page once its game draws, read across the page's own start again: a page that
// goes while it is read leaves no context to read in, and the read begins again in the next one.
async function runningBuild(page) {
  for (let left = 0; ; ++left) {
    try {
      await waitFrames(page, 2);
      return await buildOf(page);
    } catch (e) {
      if (left >= 3 || !/context was destroyed|navigat/i.test(String(e))) throw e;
    }
  }
}

// Waits until the worker of a build the page found has either installed (and waits) or failed.
function nextWorker(page) {
  return page.evaluate(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    await reg.update().catch(() => {});
    for (;;) {
      const w = reg.waiting || reg.installing;
      if (reg.waiting && reg.waiting.state === 'installed') return 'waiting';
      if (!w) return 'none';
      await new Promise((r) => setTimeout(r, 20));
    }
  });
}

test('a new build is taken at the next start and the old copy goes; a mixed build is never taken', async () => {
  const dir = tempDir('zozi-bundle-');
  fs.cpSync(bundleDir, dir, { recursive: true });
  const server = await serve(dir);
  const context = await browser.newContext(phone);
  try {
    const { page, errors } = await openPage(browser, server.url + testQuery, { context });
    await settledMenu(page);
    const first = await offlineCopyReady(page);

    // A build whose page does not match its list: it fails to install, the first one stays.
    nextBuild(dir, 'mixed', { mixed: true });
    await page.reload();
    await settledMenu(page);
    assert.equal(await nextWorker(page), 'none');
    await page.reload();
    await settledMenu(page);
    assert.equal(await buildOf(page), 'first');
    assert.deepEqual(await page.evaluate(() => caches.keys()), first.names);

    // A whole new build: found at this start, which still runs on the first one...
    fs.rmSync(dir, { recursive: true });
    fs.cpSync(bundleDir, dir, { recursive: true });
    nextBuild(dir, 'next');
    await page.reload();
    await settledMenu(page);
    assert.equal(await buildOf(page), 'first');
    assert.equal(await nextWorker(page), 'waiting');
    // ... and taken at the next one, with the first copy gone: the page hands over and starts again
    // once on its own, before the game runs.
    let starts = 0;
    page.on('framenavigated', (frame) => { if (frame === page.mainFrame()) ++starts; });
    await page.reload();
    assert.equal(await runningBuild(page), 'next');
    await settledMenu(page);
    assert.equal(starts, 2, 'the reload and the page\'s own start on the new build');
    assert.deepEqual(await page.evaluate(() => caches.keys()), ['wrenlow-snake-next']);
    assert.deepEqual(errors.filter((e) => !/offline copy|not the file of build/.test(e)), []);
  } finally {
    await context.close();
    await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the arena\'s WebSocket and other same-origin traffic never come from the offline copy', async () => {
  const server = await serve();
  const upgrades = [], sockets = [];
  server.server.on('upgrade', (req, socket) => {
    upgrades.push(req.url);
    sockets.push(socket);
    const accept = crypto.createHash('sha1')
      .update(req.headers['sec-websocket-key'] + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest('base64');
    socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
                 `Sec-WebSocket-Accept: ${accept}\r\n\r\n`);
    socket.end(Buffer.from([0x88, 0x00]));  // a close frame: the arena says goodbye at once
  });
  const context = await browser.newContext(phone);
  try {
    const { page } = await openPage(browser, server.url + testQuery, { context });
    await settledMenu(page);
    await offlineCopyReady(page);
    const url = server.url.replace('http:', 'ws:') + 'arena';
    await page.goto(server.url + '?seed=7&fixedStep=16&server=' + encodeURIComponent(url));
    await settledMenu(page);
    assert.ok(await page.evaluate(() => !!navigator.serviceWorker.controller));
    const before = server.requests.length;
    const opened = await page.evaluate(async (url) => {
      const results = [];
      for (let i = 0; i < 2; ++i) {
        results.push(await new Promise((resolve) => {
          const ws = new WebSocket(url);
          ws.onopen = () => resolve('open');
          ws.onerror = () => resolve('error');
        }));
        // The same path over HTTP, and a listed file with a query: both go to the server.
        await fetch('arena').catch(() => {});
        await fetch('manifest.webmanifest?arena=1');
      }
      return results;
    }, url);
    assert.deepEqual(opened, ['open', 'open']);
    assert.deepEqual(upgrades, ['/arena', '/arena']);
    assert.deepEqual(server.requests.slice(before), ['/arena', '/manifest.webmanifest', '/arena', '/manifest.webmanifest']);
    const cached = await offlineCopyReady(page);
    assert.deepEqual(cached.files, listedFiles(bundleDir).map((f) => '/' + f).sort());
  } finally {
    await context.close();
    for (const socket of sockets) socket.destroy();  // upgraded: the HTTP server no longer holds them
    await server.close();
  }
});

test('upright, a single-player match pauses under the turn card; sideways again, a tap on the card resumes', async () => {
  const server = await serve();
  const { context, page, errors } = await openPage(browser, server.url + testQuery);
  try {
    const fingers = await Fingers.on(page);
    await startMatch(page, fingers);
    await page.setViewportSize({ width: H, height: W });
    const paused = await waitForState(page, (s) => s.paused, 'the pause');
    await waitFrames(page, 60);
    const still = await waitFrames(page, 1);
    assert.ok(still.paused && still.alive);
    assert.equal(still.score, paused.score);
    assert.ok(await page.isVisible('#turn'), 'the turn card');
    assert.match(await page.textContent('#turn-note'), /paused/);
    if (shots) await page.screenshot({ path: path.join(shots, 'portrait.png') });

    await page.setViewportSize({ width: W, height: H });
    await waitFrames(page, 30);
    const back = await waitFrames(page, 1);
    assert.ok(back.paused, 'still paused, sideways again');
    assert.equal(back.score, paused.score);
    assert.ok(!(await page.isVisible('#turn')));
    const card = { x: W / 2 - 20, y: H / 2 - (110 + 35) * H / 480, w: 40, h: 6 };
    const shot = await screenshot(page);
    assert.ok(centroid(shot, card.x, card.y, card.w, card.h, isWhite).n > 0.9 * card.w * card.h * dpr * dpr, 'the paused card');
    await fingers.tap(3, W / 2, card.y + 3);
    await waitForState(page, (s) => !s.paused, 'the match going on');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await server.close();
  }
});

test('a single-player match pauses when the page goes hidden and is still paused when it shows again', async () => {
  const server = await serve();
  const { context, page, errors } = await openPage(browser, server.url + testQuery);
  try {
    const fingers = await Fingers.on(page);
    await startMatch(page, fingers);
    // Headless Chromium never hides a page (neither a freeze, a minimised window nor another tab
    // does), so the document says it is hidden and tells its listeners as a browser does: what
    // answers is the game's own listener.
    const setHidden = (hidden) => page.evaluate((hidden) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => hidden ? 'hidden' : 'visible' });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    const paused = await waitForState(page, (s) => s.paused, 'the pause');
    await setHidden(false);
    await waitFrames(page, 2);
    assert.ok((await waitFrames(page, 1)).active, 'active again');
    await waitFrames(page, 60);
    const still = await waitFrames(page, 1);
    assert.ok(still.paused && still.alive);
    assert.equal(still.score, paused.score);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await server.close();
  }
});

test('upright, a match that cannot pause goes on, keeping its heading, and the card says so', async () => {
  const server = await serve();
  // No arena server: "MultiPlayer Game" is the simulated match, which does not pause either.
  const { context, page, errors } = await openPage(browser, server.url + testQuery);
  try {
    const fingers = await Fingers.on(page);
    const started = await startMatch(page, fingers, 'multi');
    await page.setViewportSize({ width: H, height: W });
    await page.waitForFunction(() => /cannot pause/.test(document.getElementById('turn-note').textContent));
    const later = await waitFrames(page, 60);
    assert.ok(!later.paused && later.alive);
    assert.ok(Math.abs(later.heading - started.heading) <= 1, `heading ${started.heading} -> ${later.heading}`);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await server.close();
  }
});

test('a tap in the first frame the menu says it has settled starts the match', async () => {
  const server = await serve();
  const context = await browser.newContext(phone);
  // After each of the game's frames: in the first one whose state says the menu has settled, a finger
  // goes down on "SinglePlayer Game" (at once, before the next frame) and comes up three frames later.
  await context.addInitScript(() => {
    const raf = window.requestAnimationFrame.bind(window);
    const tap = { frame: null };
    window.zoziFirstTap = tap;
    const touch = (type, canvas, x, y) => {
      const t = new Touch({ identifier: 5, target: canvas, clientX: x, clientY: y, pageX: x, pageY: y });
      const down = type !== 'touchend';
      canvas.dispatchEvent(new TouchEvent(type, { touches: down ? [t] : [], targetTouches: down ? [t] : [],
                                                  changedTouches: [t], bubbles: true, cancelable: true }));
    };
    window.requestAnimationFrame = (callback) => raf((time) => {
      callback(time);
      const s = window.Module && Module.zozi ? Module.zozi.state : null;
      if (!s) return;
      const canvas = document.getElementById('canvas');
      const x = innerWidth / 2, y = innerHeight * 0.86;  // the green button's middle
      if (tap.frame === null && s.screen === 'menu' && s.settled) {
        tap.frame = s.frame;
        touch('touchstart', canvas, x, y);
      } else if (tap.frame !== null && s.frame === tap.frame + 3) {
        touch('touchend', canvas, x, y);
      }
    });
  });
  try {
    const { page, errors } = await openPage(browser, server.url + testQuery, { context });
    const s = await waitForState(page, (s) => s.screen === 'match', 'the match', { frames: 1200 });
    const frame = await page.evaluate(() => window.zoziFirstTap.frame);
    assert.ok(frame !== null && s.touches === 1, `one tap, in frame ${frame}`);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await server.close();
  }
});

test('the tap that starts a match asks for the full screen, the landscape lock and the wake lock', async () => {
  const server = await serve();
  const context = await browser.newContext(phone);
  // The browser's calls, spied on: each records whether the page had the user's tap behind it.
  await context.addInitScript(() => {
    const calls = [];
    window.zoziCalls = calls;
    const active = () => navigator.userActivation.isActive;
    Element.prototype.requestFullscreen = function () {
      calls.push({ call: 'fullscreen', element: this.tagName, active: active() });
      return Promise.resolve();
    };
    Object.defineProperty(screen.orientation, 'lock', {
      value: (o) => {
        calls.push({ call: 'lock', to: o });
        return Promise.resolve();
      },
    });
    const sentinel = { released: false, release() { calls.push({ call: 'release' }); return Promise.resolve(); },
                       addEventListener() {} };
    Object.defineProperty(navigator, 'wakeLock', {
      value: { request: (type) => { calls.push({ call: 'wakeLock', type }); return Promise.resolve(sentinel); } },
    });
  });
  try {
    const { page, errors } = await openPage(browser, server.url + testQuery, { context });
    await settledMenu(page);
    await waitFrames(page, 30);
    assert.deepEqual(await page.evaluate(() => window.zoziCalls), [], 'nothing asked for on the menu');
    const fingers = await Fingers.on(page);
    await startMatch(page, fingers);
    await waitFrames(page, 2);
    assert.deepEqual(await page.evaluate(() => window.zoziCalls), [
      { call: 'fullscreen', element: 'HTML', active: true },
      { call: 'wakeLock', type: 'screen' },
      { call: 'lock', to: 'landscape' },
    ]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await server.close();
  }
});
