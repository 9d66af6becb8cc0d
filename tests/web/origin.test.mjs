// A page the arena server does not accept: a local wrenlow-server that lets in browsers from another
// origin only. "MultiPlayer Game" tells the player that this server does not take players from this
// page (not that it cannot be reached), and the server's log names the page's origin once, with the
// option that would let it in.
//
// The server comes from the desktop build (build/dev, else build/release, or ZOZI_SERVER_BINARY).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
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

let pages, browser, server, arena;
const log = [];

before(async () => {
  pages = await serve();
  server = spawn(serverBinary(), ['--port', '0', '--bots', '0', '--allow-origin', 'https://elsewhere.example'],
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

test('a page the server does not accept is told so, and the server logs its origin once', async () => {
  const origin = new URL(pages.url).origin;
  const { page, errors } = await openPage(browser, pages.url + '?seed=7&server=' + encodeURIComponent(arena));
  await waitForState(page, (s) => s.screen === 'menu' && s.settled, 'the menu', { frames: 3000 });
  await waitFrames(page, 2);

  for (let round = 0; round < 2; ++round) {
    await pressMultiPlayer(page);
    const dialog = page.locator('.zozi-dialog');
    await waitForState(page, (s) => s.alerts === 1, 'the message', { frames: 3000 });
    const text = await dialog.textContent();
    assert.match(text, /does not accept players from this page/);
    assert.doesNotMatch(text, /Can't reach/);
    const state = await page.evaluate(() => Module.zozi.state);
    assert.notEqual(state.online, 'playing', 'never let into the arena');
    await dialog.locator('button').first().tap();
    await waitForState(page, (s) => s.alerts === 0 && s.screen === 'menu', 'back at the menu', { frames: 3000 });
  }

  // Twice refused, once logged: the origin and the hint.
  const lines = log.join('').split('\n').filter((l) => l.includes(`--allow-origin "${origin}"`));
  assert.equal(lines.length, 1, log.join(''));
  assert.deepEqual(errors, []);
});
