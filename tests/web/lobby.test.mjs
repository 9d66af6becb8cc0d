// The browser build given a lobby's address (?server=http://...): "MultiPlayer Game" asks the lobby
// with fetch and joins the arena it answers. The lobby is a small HTTP server of this test on
// 127.0.0.1 that lets the page's origin in (CORS) and answers /arena with a real wrenlow-server's
// address (started here on a free port of 127.0.0.1, browsers let in from the page's origin only).
// The game runs on the wall clock; every wait is on the game's state (Module.zozi.state: online,
// lobby_asks, message).
//
// The server comes from the desktop build (build/dev, else build/release, or ZOZI_SERVER_BINARY).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { launch, openPage, pressMultiPlayer, serve, waitForState, waitFrames } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

function serverBinary() {
  const candidates = [process.env.ZOZI_SERVER_BINARY,
                      ...['dev', 'release'].map((b) => path.resolve(here, '../../build', b, 'server', 'wrenlow-server'))];
  const found = candidates.find((f) => f && fs.existsSync(f));
  if (!found) throw new Error('wrenlow-server not found: build the desktop first (cmake --build --preset dev)');
  return found;
}

// The lobby: each GET of /arena takes the next of `answers` ([status, body]); 404 when none is left.
// `cors` false leaves out the header that lets the page read the answer. `asked` lists every path.
async function lobby(origin, answers, { cors = true } = {}) {
  const asked = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    asked.push(url.pathname);
    const [status, body] = url.pathname === '/arena' && answers.length ? answers.shift() : [404, '{"error":"not found"}'];
    res.writeHead(status, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store',
                            ...(cors ? { 'Access-Control-Allow-Origin': origin, Vary: 'Origin' } : {}) });
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, asked,
           close: () => new Promise((r) => { server.closeAllConnections(); server.close(r); }) };
}

let pages, browser, server, arena, origin;
const log = [];

before(async () => {
  pages = await serve();
  origin = new URL(pages.url).origin;
  server = spawn(serverBinary(), ['--port', '0', '--bots', '0', '--seed', '7', '--allow-origin', origin],
                 { stdio: ['ignore', 'pipe', 'pipe'] });
  server.stderr.on('data', (d) => log.push(String(d)));
  const line = await new Promise((resolve, reject) => {
    readline.createInterface({ input: server.stdout }).once('line', resolve);
    server.once('exit', (code) => reject(new Error(`wrenlow-server exited (${code}): ${log.join('')}`)));
  });
  const m = /^wrenlow-server listening on (ws:\/\/\S+)$/.exec(line);
  assert.ok(m, `the server's first line: ${line}`);
  arena = m[1];
  browser = await launch();
});

after(async () => {
  if (server && server.exitCode === null) {
    server.kill('SIGTERM');
    await new Promise((r) => server.once('exit', r));
  }
  await browser?.close();
  await pages?.close();
});

const unreachable = /^Can't reach the game server/;

for (const c of [
  { name: 'the lobby\'s arena is joined', answers: () => [[200, JSON.stringify({ id: 'a', url: arena })]], asks: 1 },
  { name: 'a lobby with no room is asked again', asks: 2, console: /status of 503/,
    answers: () => [[503, '{"error":"no arena has room"}'], [200, JSON.stringify({ id: 'a', url: arena })]] },
  // A lobby cannot make the page open anything but an arena: the address it gives is never asked for.
  { name: 'an answer that is no arena\'s address is refused', asks: 1, message: unreachable,
    answers: (l) => [[200, JSON.stringify({ id: 'a', url: l.url + '/trap' })]] },
  { name: 'a lobby that does not let this page in cannot be read', asks: 1, message: unreachable, cors: false,
    console: /CORS|Access-Control|Failed to load/,
    answers: () => [[200, JSON.stringify({ id: 'a', url: arena })]] },
]) {
  test(c.name, async () => {
    const answers = [];
    const l = await lobby(origin, answers, { cors: c.cors !== false });
    try {
      answers.push(...c.answers(l));
      const { context, page, errors } = await openPage(browser, pages.url + '?seed=7&server=' + encodeURIComponent(l.url + '/'));
      await waitForState(page, (s) => s.screen === 'menu' && s.settled, 'the menu', { frames: 3000 });
      await waitFrames(page, 2);
      await pressMultiPlayer(page);
      const end = await waitForState(page, (s) => (s.online === 'playing' && s.alive) || s.online === 'ended',
                                     'the arena or the message', { frames: 3000 });
      if (c.message) {
        assert.equal(end.online, 'ended', JSON.stringify(end));
        assert.match(end.message, c.message);
        assert.equal(end.screen, 'menu');
      } else {
        assert.equal(end.online, 'playing', JSON.stringify(end));
        assert.ok(end.snake_id > 0, 'an id of our own in the arena');
        assert.equal(end.message, '');
      }
      assert.equal(end.lobby_asks, c.asks);
      assert.deepEqual(l.asked, Array(c.asks).fill('/arena'));
      // The browser's console says what it makes of a 503 or of a lobby's CORS: only that may be there.
      assert.deepEqual(errors.filter((e) => !(c.console && c.console.test(e))), []);
      await context.close();
    } finally {
      await l.close();
    }
  });
}
