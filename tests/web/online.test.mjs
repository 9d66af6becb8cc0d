// The browser build as an arena server's client: a local wrenlow-server (started here on a free port
// of 127.0.0.1, browsers let in from the page's origin only) with no bots, and the page opened with
// ?server=: "MultiPlayer Game" joins the arena and draws another player's snake. The game runs on
// the wall clock here, as the server does; every wait is on the game's state (Module.zozi.state:
// online, snake_id, others, remote_id).
//
// The other player is a second page speaking the arena's protocol through its own WebSocket. Players
// join at random places within 2,000 units of the world's centre (--spawn-radius): far from the
// border, which the game's snake, running straight until the other is found, must not reach. The
// other joins again and again (a few at once) until its first view holds the game's snake, then
// stays and circles where it is while the game's snake is steered to it.
//
// The server comes from the desktop build (build/dev, else build/release, or ZOZI_SERVER_BINARY).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { Fingers, isPurple, launch, openPage, phone, pressMultiPlayer, screenshot, serve, waitForState, waitFrames } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const W = phone.viewport.width, H = phone.viewport.height;  // CSS pixels
const dpr = phone.deviceScaleFactor;

function binary(variable, name) {
  const candidates = [process.env[variable], ...['dev', 'release'].map((b) => path.resolve(here, '../../build', b, 'server', name))];
  const found = candidates.find((f) => f && fs.existsSync(f));
  if (!found) throw new Error(`${name} not found: build the desktop first (cmake --build --preset dev) or set ${variable}`);
  return found;
}

// Starts a program and gives its first line of standard output; its standard error is kept for the
// test's messages. Every process started here is ended in after().
const started = [];
function start(file, args) {
  const child = spawn(file, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  const log = [];
  child.stderr.on('data', (d) => log.push(String(d)));
  started.push(child);
  const firstLine = new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once('line', resolve);
    child.once('exit', (code) => reject(new Error(`${path.basename(file)} exited (${code}): ${log.join('')}`)));
  });
  return { child, firstLine, log };
}

// Runs in the second page: joins the arena at `url` up to `tries` times, `parallel` at once, until
// a first view holds the snake `target` (the lowest id in the arena, so the first snake of a view's
// list). That player stays and circles on the spot; window.rel is where it is from the target's head
// (world units), for the test to steer the game's snake to it. The kept snake's id, or 0. The wire
// format is net/Protocol.h's and net/Snapshot.h's (little-endian); a try's first snapshot holds the
// whole view, the kept connection's later ones are deltas against the views it acknowledged.
async function neighbour([url, target, tries, parallel]) {
  const hello = new Uint8Array([1, 3, 0, 9, ...new TextEncoder().encode('neighbour'), 0]);  // Hello, protocol version 3
  // The snakes of a snapshot: id, head (world units) and heading (1/65536 of a turn). A delta's
  // snake may give its head as a step from its head in the base view, so each connection keeps the
  // snakes of the views it has read by their sequence numbers (`views`).
  const snakes = (d, views) => {
    const seq = d.getUint32(1, true), base = d.getUint32(5, true);
    const now = new Map(base ? views.get(base) || [] : []);  // id -> [x, y, heading] in wire units
    let at = 19;  // type, seq, base, tick, the border's radius, the last input applied
    for (let n = d.getUint16(at, true), i = 0; i < n; ++i) now.delete(d.getUint32(at + 2 + 4 * i, true));
    at += 2 + 4 * d.getUint16(at, true);  // snakes gone
    at += 2 + 8 * d.getUint16(at, true);  // pellets gone
    for (let n = d.getUint16(at, true), i = 0, p = at + 2; i < n; ++i) {
      const id = d.getUint32(p, true), flags = d.getUint8(p + 4);
      p += 5;
      if (flags & 1) p += 1 + d.getUint8(p) + 1;  // name and skin
      let x, y;
      if (flags & 8) {  // a head step
        const was = now.get(id);
        x = was[0] + d.getInt16(p, true);
        y = was[1] + d.getInt16(p + 2, true);
        p += 4;
      } else {
        x = d.getInt32(p, true);
        y = d.getInt32(p + 4, true);
        p += 8;
      }
      now.set(id, [x, y, d.getUint16(p, true)]);
      p += 2;
      const edit = flags & 4;
      if (edit) p += 4;  // drop, keep
      const points = d.getUint16(p, true);
      p += 2 + (points === 0 ? 0 : edit ? 4 * points : 8 + 4 * (points - 1));
    }
    views.set(seq, now);
    views.delete(seq - 64);
    return [...now].sort((a, b) => a[0] - b[0]).map(([id, [x, y, heading]]) => ({ id, x: x / 8, y: y / 8, heading }));
  };
  // The kept connection follows the target from its next view on: where it is from the target, and
  // its heading a quarter turn on each time, so it circles where it is.
  let found = null;
  const keep = (ws, own, views) => {
    found = own;
    window.kept = ws;  // the connection lives as long as the page
    ws.onclose = (e) => { window.ended = `${e.code} ${e.reason}`; };
    ws.onmessage = (e) => {
      const d = new DataView(e.data);
      if (d.getUint8(0) !== 18) return;
      const list = snakes(d, views), t = list.find((s) => s.id === target), me = list.find((s) => s.id === own);
      if (!me) return;
      if (t) window.rel = [me.x - t.x, me.y - t.y];
      const h = (me.heading + 16384) & 65535;  // always a quarter turn away: round and round
      ws.send(new Uint8Array([2, h & 255, h >> 8, 0, 0, 0]));  // heading, boost, the input's number
      // Acknowledged as a client does: a client that never acknowledges is sent a view a second.
      const seq = d.getUint32(1, true);
      ws.send(new Uint8Array([3, seq & 255, (seq >> 8) & 255, (seq >> 16) & 255, seq >>> 24]));
    };
  };
  // One try: kept at its first view if that holds the target and no other try was kept first (the
  // handlers change in the same turn, so no later view of the try can close it), else closed.
  const attempt = () => new Promise((resolve) => {
    const ws = new WebSocket(url);
    ws.binaryType = 'arraybuffer';
    let own = 0;
    const views = new Map();
    ws.onopen = () => ws.send(hello);
    ws.onclose = () => resolve();
    ws.onmessage = (e) => {
      const d = new DataView(e.data);
      if (d.getUint8(0) === 16) own = d.getUint32(3, true);  // Welcome
      if (d.getUint8(0) !== 18) return;  // not a snapshot
      const first = snakes(d, views)[0];
      if (found || !first || first.id !== target) {
        ws.onclose = null;
        ws.close();
      } else {
        keep(ws, own, views);
      }
      resolve();
    };
  });
  let left = tries;
  await Promise.all(Array.from({ length: parallel }, async () => {
    while (!found && left-- > 0) await attempt();
  }));
  return found || 0;
}

let pages, browser, arena;

before(async () => {
  pages = await serve();
  const origin = new URL(pages.url).origin;
  const server = start(binary('ZOZI_SERVER_BINARY', 'wrenlow-server'),
                       ['--port', '0', '--bots', '0', '--seed', '7', '--max-players', '20', '--spawn-radius', '2000',
                        '--allow-origin', origin]);
  const line = await server.firstLine;
  const m = /^wrenlow-server listening on (ws:\/\/\S+)$/.exec(line);
  assert.ok(m, `the server's first line: ${line}`);
  arena = m[1];
  browser = await launch();
});

after(async () => {
  for (const child of started) if (child.exitCode === null) child.kill('SIGTERM');
  await Promise.all(started.map((c) => c.exitCode === null ? new Promise((r) => c.once('exit', r)) : null));
  await browser?.close();
  await pages?.close();
});

const isBright = ([r, g, b]) => Math.max(r, g, b) > 120;
// Both snakes wear skin 0, white and grey: what no pellet or floor tile of that size is.
const isWhitish = ([r, g, b]) => Math.min(r, g, b) > 170 && Math.max(r, g, b) - Math.min(r, g, b) < 40;

// Screenshot pixels of a rectangle in CSS pixels for which `test` holds.
function count(shot, x, y, w, h, test) {
  return shot.count(Math.round(x * dpr), Math.round(y * dpr), Math.round(w * dpr), Math.round(h * dpr), test);
}

test('"MultiPlayer Game" joins the local arena and draws another player\'s snake', async () => {
  // A desktop browser's page: the mouse steers the snake without a button, toward the pointer.
  const desktop = await browser.newContext({ viewport: { width: W, height: H }, deviceScaleFactor: dpr });
  const { context, page, errors } = await openPage(browser, pages.url + '?seed=7&server=' + encodeURIComponent(arena),
                                                   { context: desktop });
  await waitForState(page, (s) => s.screen === 'menu' && s.settled, 'the menu', { frames: 3000 });
  await waitFrames(page, 2);
  const n = await pressMultiPlayer(page);
  const joined = await waitForState(page, (s) => s.online === 'playing' && s.alive, 'the arena', { frames: 3000 });
  assert.ok(joined.snake_id > 0, 'an id of our own in the arena');

  // The other player, from a page of the same origin (the server lets only that one in).
  const other = await (await browser.newContext()).newPage();
  await other.goto(pages.url + 'config/services.json');  // any page of the origin: a shipped file
  const otherId = await other.evaluate(neighbour, [arena, joined.snake_id, 5000, 8]);
  assert.ok(otherId > joined.snake_id, 'another player joined within sight of ours');

  // Our snake heads for it, passing 120 units to its side, until its head is within 250 units of
  // ours (as the other player's view tells). World units lie the way the screen does.
  const end = Date.now() + 90000;
  for (;;) {
    const [rel, ended] = await other.evaluate(() => [window.rel, window.ended]);
    assert.equal(ended, undefined, 'the other player is still there');
    if (Date.now() >= end || !rel) {
      const ours = await page.evaluate(() => Module.zozi.state);
      assert.ok(ours.online === 'playing' && ours.alive, `our snake is still playing: ${JSON.stringify(ours)}`);
    }
    assert.ok(Date.now() < end, `our snake never came near the other (${JSON.stringify(rel)} units away)`);
    if (!rel) {  // its next view has not come yet
      await waitFrames(page, 1);
      continue;
    }
    const d = Math.hypot(rel[0], rel[1]);
    if (d < 250) break;
    const ux = rel[0] / d, uy = rel[1] / d;
    const aim = [rel[0] - uy * 120, rel[1] + ux * 120], a = Math.hypot(...aim);
    await page.mouse.move(W / 2 + aim[0] / a * 150, H / 2 + aim[1] / a * 150);
    await waitFrames(page, 3);
  }
  const seen = await waitForState(page, (s, id) => s.online === 'playing' && s.alive && s.others >= 1 && s.remote_id === id,
                                  'the other player drawn', { arg: otherId, frames: 600 });
  assert.ok(seen.board >= 2, 'both players on the board');
  const shot = await screenshot(page);
  if (process.env.ZOZI_WEB_SHOTS) fs.writeFileSync(path.join(process.env.ZOZI_WEB_SHOTS, 'online.png'), await page.screenshot());
  // The menu has gone: its button filled n sampled pixels there (one in four); what purple is left
  // is pellets (the other player's tries leave their remains where they joined).
  assert.equal(seen.screen, 'match');
  const purple = count(shot, W * 0.3, H * 0.45, W * 0.4, H * 0.3, isPurple);
  assert.ok(purple < n, `the menu has gone (${purple} purple pixels, the button had about ${4 * n})`);
  assert.ok(count(shot, W / 2 - 40, H / 2 - 40, 80, 80, isBright) > 400, 'our snake in the middle');
  // The other snake near it (its head is within 250 world units of ours): a white body around the
  // middle, beyond our own.
  const around = count(shot, W / 2 - 250, H / 2 - 180, 500, 360, isWhitish) -
                 count(shot, W / 2 - 40, H / 2 - 40, 80, 80, isWhitish);
  assert.ok(around > 800, `the other snake drawn beside ours (${around} white pixels)`);
  assert.deepEqual(errors, []);
  await other.context().close();
  await context.close();
});
