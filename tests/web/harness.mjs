// What the web tests share: a static server for the bundle on 127.0.0.1, Debian's Chromium through
// playwright-core in a landscape phone viewport with touch, waits on the game's own state, fingers
// through the DevTools protocol (ids, several at once), and a PNG reader for checking screenshot pixels.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const bundleDir = process.env.ZOZI_WEB_BUNDLE || path.resolve(here, '../../build/web/bundle');
export const probeDir = path.resolve(bundleDir, '../probe');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml', '.json': 'application/json', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// Serves `dir` on a free port of 127.0.0.1 until close(); `requests` lists the paths asked for.
export async function serve(dir = bundleDir) {
  const requests = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    requests.push(url.pathname);
    const file = path.join(dir, path.normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, ''));
    const target = file.endsWith(path.sep) ? path.join(file, 'index.html') : file;
    fs.readFile(target, (err, data) => {
      if (err) {
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, { 'Content-Type': types[path.extname(target)] || 'application/octet-stream',
                           'Cache-Control': 'no-store' });
      res.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, requests, server,
           close: () => new Promise((r) => { server.closeAllConnections(); server.close(r); }) };
}

// Headless Chromium with WebGL on SwiftShader (no GPU here) and nothing that reaches the network.
const chromiumOptions = {
  executablePath: process.env.ZOZI_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--no-first-run', '--disable-default-apps', '--mute-audio'],
};
export function launch() {
  return chromium.launch(chromiumOptions);
}

// The same browser with a profile of its own in `dir` (not an off-the-record context, which a page
// cannot be installed from), as one context with `options`.
export function launchProfile(dir, options = {}) {
  return chromium.launchPersistentContext(dir, { ...chromiumOptions, ...options });
}

// A landscape phone: 844 x 390 CSS pixels at 2 device pixels each, touch, mobile.
export const phone = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true };

// A page of a fresh context (its own localStorage) that reports page errors to the test.
export async function openPage(browser, url, options = {}) {
  const context = options.context || await browser.newContext(phone);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  await page.goto(url);
  return { context, page, errors };
}

// The page's address in the test mode: a fixed seed, and every frame moves the game's clock by 16 ms
// however fast the machine draws, so the game's timing is counted in its frames.
export const testQuery = '?seed=7&fixedStep=16';

// Waits until `pred(state, arg, from)` holds for the game's state (Module.zozi.state: app/GameState.h
// and WebRuntime.h), `from` being the frame the wait began on. It runs in the page, so it may read the
// page (localStorage, the DOM) but no variable of the test: pass those as `arg`. Fails after `frames`
// of the game's frames; the wall-clock ceiling only keeps a page that stopped drawing from hanging
// the suite. Returns the state that satisfied it.
export async function waitForState(page, pred, what, { arg = null, frames = 600, ceilingMs = 120000 } = {}) {
  const r = await page.evaluate(([source, arg, frames, ceilingMs]) => new Promise((resolve) => {
    const test = (0, eval)('(' + source + ')');
    const began = performance.now();
    let from = null;
    const poll = () => {
      const s = window.Module && Module.zozi ? Module.zozi.state : null;
      if (s) {
        if (from === null) from = s.frame;
        try {
          if (test(s, arg, from)) return resolve({ ok: true, state: s });
        } catch (e) {
          return resolve({ ok: false, state: s, why: String(e) });
        }
        if (s.frame - from > frames) return resolve({ ok: false, state: s, why: `${frames} frames` });
      }
      if (performance.now() - began > ceilingMs) return resolve({ ok: false, state: s, why: 'the wall-clock ceiling' });
      setTimeout(poll, 4);
    };
    poll();
  }), [pred.toString(), arg, frames, ceilingMs]);
  if (!r.ok) throw new Error(`timed out waiting for ${what} (${r.why}; the game: ${JSON.stringify(r.state)})`);
  return r.state;
}

// Lets `n` of the game's frames run (so that what the state says has been drawn).
export function waitFrames(page, n) {
  return waitForState(page, (s, n, from) => s.frame >= from + n, `${n} frames`, { arg: n, frames: n + 1 });
}

// Fingers on the page's touch screen, in CSS pixels, with the ids given. Starts and moves carry all the
// fingers down, as a touch screen reports them.
export class Fingers {
  constructor(page, cdp) {
    this.page = page;
    this.cdp = cdp;
    this.down = new Map();
  }
  static async on(page) {
    return new Fingers(page, await page.context().newCDPSession(page));
  }
  points() {
    return [...this.down].map(([id, p]) => ({ id, x: p.x, y: p.y, radiusX: 4, radiusY: 4, force: 1 }));
  }
  async start(id, x, y) {
    this.down.set(id, { x, y });
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: this.points() });
  }
  async move(id, x, y) {
    this.down.set(id, { x, y });
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: this.points() });
  }
  // Chromium ends the fingers listed with a touchEnd and keeps the others down.
  async end(id) {
    const p = this.down.get(id);
    this.down.delete(id);
    await this.cdp.send('Input.dispatchTouchEvent',
                        { type: 'touchEnd', touchPoints: [{ id, x: p.x, y: p.y, radiusX: 4, radiusY: 4, force: 1 }] });
  }
  // A drag of finger `id` from where it is to (x, y) in `steps` moves, one game frame apart.
  async drag(id, x, y, steps = 10) {
    const from = this.down.get(id);
    for (let i = 1; i <= steps; ++i) {
      await this.move(id, from.x + (x - from.x) * i / steps, from.y + (y - from.y) * i / steps);
      await waitFrames(this.page, 1);
    }
  }
  // A finger's tap: down for a few of the game's frames.
  async tap(id, x, y) {
    await this.start(id, x, y);
    await waitFrames(this.page, 3);
    await this.end(id);
  }
}

// Reads an 8-bit, non-interlaced PNG (what Chromium's screenshots are).
export function readPng(buffer) {
  let pos = 8, width = 0, height = 0, colorType = 0;
  const idat = [];
  while (pos < buffer.length) {
    const len = buffer.readUInt32BE(pos);
    const type = buffer.toString('ascii', pos + 4, pos + 8);
    const data = buffer.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[12] !== 0) throw new Error('only 8-bit, non-interlaced PNGs');
      colorType = data[9];
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + len;
  }
  const channels = { 2: 3, 6: 4 }[colorType];
  if (!channels) throw new Error('PNG colour type ' + colorType);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const px = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? px[y * stride + i - channels] : 0;
      const b = y > 0 ? px[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= channels ? px[(y - 1) * stride + i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      px[y * stride + i] = v & 255;
    }
  }
  const pixel = (x, y) => {
    const o = y * stride + x * channels;
    return [px[o], px[o + 1], px[o + 2]];
  };
  // Pixels of the rectangle (in screenshot pixels) for which `test([r, g, b])` holds.
  const count = (x0, y0, w, h, test) => {
    let n = 0;
    for (let y = Math.max(0, y0); y < Math.min(height, y0 + h); ++y)
      for (let x = Math.max(0, x0); x < Math.min(width, x0 + w); ++x) n += test(pixel(x, y)) ? 1 : 0;
    return n;
  };
  return { width, height, pixel, count };
}

export async function screenshot(page) {
  return readPng(await page.screenshot());
}

// The purple of the menu's "MultiPlayer Game" button.
export const isPurple = ([r, g, b]) => b > 170 && r > 60 && r < 180 && g < 120;

// Taps the purple "MultiPlayer Game" button in the middle of a phone-sized menu; the button's pixels
// sampled (one in four), for a later check that the menu has gone.
export async function pressMultiPlayer(page) {
  const W = phone.viewport.width, H = phone.viewport.height, dpr = phone.deviceScaleFactor;
  const menu = await screenshot(page);
  let sx = 0, sy = 0, n = 0;
  for (let y = Math.round(H * 0.45 * dpr); y < Math.round(H * 0.75 * dpr); y += 2)
    for (let x = Math.round(W * 0.3 * dpr); x < Math.round(W * 0.7 * dpr); x += 2)
      if (isPurple(menu.pixel(x, y))) {
        sx += x;
        sy += y;
        ++n;
      }
  if (n <= 2000) throw new Error(`no "MultiPlayer Game" button on the menu (${n} purple pixels)`);
  await page.mouse.move(sx / n / dpr, sy / n / dpr);
  await page.mouse.down();
  await waitFrames(page, 3);
  await page.mouse.up();
  return n;
}
