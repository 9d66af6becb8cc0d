// The page's WebSockets to arena servers (platform/web/WebSockets.h) through the sockets probe
// (build/web/probe/sockets.html), against a small WebSocket server of the test's own on 127.0.0.1:
// the events in the contract's order, the server's close with its code and reason, the game's close,
// and connections that cannot be made, each ending in exactly one Closed while the page runs on.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import http from 'node:http';
import { after, before, test } from 'node:test';
import { launch, openPage, probeDir, serve } from './harness.mjs';

// A WebSocket server (RFC 6455, as much as these tests need) on a free port of 127.0.0.1. Every
// connection gets the message [16, 1, 2, 3] at once (a text message on /text, N bytes of 7 on
// /bytes/N), has its binary messages echoed, and is closed with 1008 "died" when it sends [0xde], or
// with the code and text it asks for when it sends [0xdc, code high, code low, ...text].
// What each connection sent and the code it closed with are kept in `connections`.
async function wsServer() {
  const connections = [];
  const server = http.createServer((req, res) => {
    res.writeHead(404);
    res.end();
  });
  server.on('upgrade', (req, socket) => {
    const accept = crypto.createHash('sha1')
      .update(req.headers['sec-websocket-key'] + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest('base64');
    socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
                 `Sec-WebSocket-Accept: ${accept}\r\n\r\n`);
    const c = { path: req.url, received: [], closedWith: null, sentClose: false };
    connections.push(c);
    const frame = (opcode, payload) => {
      const n = payload.length;
      const head = n < 126 ? Buffer.from([0x80 | opcode, n])
        : n < 65536 ? Buffer.from([0x80 | opcode, 126, n >> 8, n & 255])
        : Buffer.concat([Buffer.from([0x80 | opcode, 127]), Buffer.from(new BigUint64Array([BigInt(n)]).buffer).reverse()]);
      socket.write(Buffer.concat([head, payload]));
    };
    const close = (code, reason) => {
      const p = Buffer.alloc(2 + Buffer.byteLength(reason));
      p.writeUInt16BE(code);
      p.write(reason, 2);
      c.sentClose = true;
      frame(8, p);
    };
    if (req.url === '/text') frame(1, Buffer.from('hello'));
    else if (req.url.startsWith('/bytes/')) frame(2, Buffer.alloc(Number(req.url.slice(7)), 7));
    else frame(2, Buffer.from([16, 1, 2, 3]));
    let pending = Buffer.alloc(0);
    socket.on('data', (d) => {
      pending = Buffer.concat([pending, d]);
      for (;;) {
        if (pending.length < 2) return;
        const opcode = pending[0] & 15;
        let len = pending[1] & 127, at = 2;
        if (len === 126) {
          if (pending.length < 4) return;
          len = pending.readUInt16BE(2);
          at = 4;
        } else if (len === 127) {
          if (pending.length < 10) return;
          len = Number(pending.readBigUInt64BE(2));
          at = 10;
        }
        if (pending.length < at + 4 + len) return;
        const mask = pending.subarray(at, at + 4);  // a browser masks every frame
        const payload = Buffer.from(pending.subarray(at + 4, at + 4 + len));
        for (let i = 0; i < payload.length; ++i) payload[i] ^= mask[i & 3];
        pending = pending.subarray(at + 4 + len);
        if (opcode === 2) {
          c.received.push([...payload]);
          if (payload.length === 1 && payload[0] === 0xde) close(1008, 'died');
          else if (payload.length >= 3 && payload[0] === 0xdc) close(payload.readUInt16BE(1), payload.subarray(3).toString());
          else frame(2, payload);
        } else if (opcode === 8) {
          c.closedWith = payload.length >= 2 ? payload.readUInt16BE(0) : 1005;
          if (!c.sentClose) close(c.closedWith === 1005 ? 1000 : c.closedWith, '');
          socket.end();
        } else if (opcode === 9) {
          frame(10, payload);
        }
      }
    });
    socket.on('error', () => {});
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    connections,
    close: () => new Promise((r) => { server.closeAllConnections?.(); server.close(r); }),
  };
}

// A port of 127.0.0.1 that nothing listens on.
async function unusedPort() {
  const s = http.createServer();
  await new Promise((resolve) => s.listen(0, '127.0.0.1', resolve));
  const { port } = s.address();
  await new Promise((r) => s.close(r));
  return port;
}

let pages, browser, ws, page;
const thrown = [];  // the page's uncaught exceptions: a socket must never stop the page's script

before(async () => {
  pages = await serve(probeDir);
  ws = await wsServer();
  browser = await launch();
  ({ page } = await openPage(browser, pages.url + 'sockets.html'));
  page.on('pageerror', (e) => thrown.push(e.message));
  await page.waitForFunction(() => window.zoziSockets && window.Module && Module.calledRun, null, { timeout: 120000 });
});

after(async () => {
  await browser?.close();
  await ws?.close();
  await pages?.close();
});

const open = (url, sendFirst = null) => page.evaluate(([url, sendFirst]) => {
  const n = Module.ccall('probe_open', 'number', ['string'], [url]);
  // Sent in the same turn as the open, before any event can have come: the socket drops it.
  if (sendFirst) Module.ccall('probe_send', null, ['number', 'array', 'number'], [n, sendFirst, sendFirst.length]);
  return n;
}, [url, sendFirst]);
const send = (n, bytes) => page.evaluate(([n, bytes]) =>
  Module.ccall('probe_send', null, ['number', 'array', 'number'], [n, bytes, bytes.length]), [n, bytes]);
const call = (name, n) => page.evaluate(([name, n]) => Module.ccall(name, null, ['number'], [n]), [name, n]);

// The socket's events once `count` of them have come (a generous ceiling for a busy machine).
async function events(n, count) {
  await page.waitForFunction(([n, count]) => (window.zoziSockets[n] || []).length >= count, [n, count],
                             { timeout: 60000 });
  return page.evaluate((n) => window.zoziSockets[n], n);
}

// Waits in Node until `pred()` holds for what the test's server saw.
async function serverSees(pred, what) {
  const end = Date.now() + 60000;
  while (!pred()) {
    if (Date.now() > end) throw new Error('the server never saw ' + what);
    await new Promise((r) => setTimeout(r, 10));
  }
}

test('messages both ways in order, then the server\'s close with its code and reason', async () => {
  const before = ws.connections.length;
  const n = await open(`ws://127.0.0.1:${ws.port}/arena`, [9, 9, 9]);
  await events(n, 2);
  const big = Array.from({ length: 70000 }, (_, i) => (i * 7) & 255);  // a 64-bit length on the wire
  await send(n, [1, 2, 3]);
  await send(n, big);
  await events(n, 4);
  await send(n, [0xde]);
  const all = await events(n, 5);
  assert.deepEqual(all.map((e) => e.kind), ['connected', 'message', 'message', 'message', 'closed']);
  assert.deepEqual(all[1].data, [16, 1, 2, 3]);
  assert.deepEqual(all[2].data, [1, 2, 3]);
  assert.deepEqual(all[3].data, big);
  assert.equal(all[4].code, 1008);
  assert.equal(all[4].reason, 'died');
  assert.equal(all[4].cause, 'closed');
  // What was sent before Connected never left; nothing comes after Closed.
  assert.deepEqual(ws.connections[before].received.map((m) => m.length), [3, 70000, 1]);
  await send(n, [4]);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  assert.equal((await page.evaluate((n) => window.zoziSockets[n], n)).length, 5);
});

// The protocol's reasons as the arena's close codes (4100 + the reason), the text only for a server
// that sends none of them, as the desktop's client reads them.
test('the server\'s close is read by its code first and its text after', async () => {
  const cases = [
    { code: 4102, text: '', cause: 'protocol', protocol: 2 },
    { code: 4106, text: 'server full', cause: 'protocol', protocol: 6 },
    { code: 1013, text: 'server full', cause: 'protocol', protocol: 2 },
    { code: 1001, text: 'server shutting down', cause: 'protocol', protocol: 6 },
    { code: 4003, text: 'origin not allowed', cause: 'origin refused', protocol: 0 },
    { code: 1000, text: 'died', cause: 'closed', protocol: 0 },
  ];
  for (const k of cases) {
    const n = await open(`ws://127.0.0.1:${ws.port}/arena`);
    await events(n, 2);
    await send(n, [0xdc, k.code >> 8, k.code & 255, ...new TextEncoder().encode(k.text)]);
    const closed = (await events(n, 3))[2];
    assert.deepEqual(closed, { kind: 'closed', code: k.code, reason: k.text, cause: k.cause, protocol: k.protocol },
                     `${k.code} ${k.text}`);
  }
});

test('the game\'s close is a normal one, also when it only lets go of the socket', async () => {
  const before = ws.connections.length;
  const closed = await open(`ws://127.0.0.1:${ws.port}/arena`);
  const dropped = await open(`ws://127.0.0.1:${ws.port}/arena`);
  await events(closed, 2);
  await events(dropped, 2);
  await call('probe_close', closed);
  await call('probe_drop', dropped);
  const all = await events(closed, 3);
  assert.equal(all[2].kind, 'closed');
  assert.equal(all[2].code, 1000);
  assert.equal(all[2].cause, 'closed');
  await serverSees(() => ws.connections.slice(before).every((c) => c.closedWith !== null), 'both closes');
  assert.deepEqual(ws.connections.slice(before).map((c) => c.closedWith), [1000, 1000]);
});

test('a text message from the server ends the connection', async () => {
  const n = await open(`ws://127.0.0.1:${ws.port}/text`);
  const all = await events(n, 2);
  assert.deepEqual(all.map((e) => e.kind), ['connected', 'closed']);
  assert.equal(all[1].code, 1006);
  assert.equal(all[1].reason, 'binary messages only');
  assert.equal(all[1].cause, 'text frame');
});

test('a message up to the arena\'s largest is taken; a larger one ends the connection, closed normally', async () => {
  const largest = 1 << 20;  // the most a server may send in one message, as the desktop's client allows
  const before = ws.connections.length;
  const fits = await open(`ws://127.0.0.1:${ws.port}/bytes/${largest}`);
  await page.waitForFunction((n) => (window.zoziSockets[n] || []).length >= 2, fits, { timeout: 60000 });
  // Only the message's size and ends come back from the page, not its megabyte.
  const fitsEvents = await page.evaluate((n) => window.zoziSockets[n].map(
    (e) => ({ kind: e.kind, size: e.data ? e.data.length : 0, first: e.data?.[0], last: e.data?.at(-1) })), fits);
  assert.deepEqual(fitsEvents[1], { kind: 'message', size: largest, first: 7, last: 7 });
  const over = await open(`ws://127.0.0.1:${ws.port}/bytes/${largest + 1}`);
  const overEvents = await events(over, 2);
  assert.deepEqual(overEvents.map((e) => e.kind), ['connected', 'closed']);
  assert.equal(overEvents[1].code, 1006);
  assert.equal(overEvents[1].reason, 'message too big');
  assert.equal(overEvents[1].cause, 'too big');
  await serverSees(() => ws.connections[before + 1].closedWith !== null, 'the close of the one too big');
  assert.equal(ws.connections[before + 1].closedWith, 1000);
  await call('probe_close', fits);
});

test('connections closed, dropped or refused leave nothing behind in the page\'s WebSocket library', async () => {
  const held = () => page.evaluate(() => Module.ccall('probe_held', 'number', [], []));
  const base = await held();
  const opened = [];
  for (let i = 0; i < 6; ++i) opened.push(await open(`ws://127.0.0.1:${ws.port}/arena`));
  for (const n of opened) await events(n, 2);
  assert.equal(await held(), base + 6);
  await call('probe_close', opened[0]);             // the game's close
  await call('probe_drop', opened[1]);              // let go of at once
  await send(opened[2], [0xde]);                    // the server's close
  await open(`ws://127.0.0.1:${ws.port}/text`);     // ended from this side
  await open(`ws://127.0.0.1:${await unusedPort()}/arena`);  // never connected
  await events(opened[0], 3);
  await events(opened[2], 3);
  await page.waitForFunction((want) => Module.ccall('probe_held', 'number', [], []) === want, base + 3,
                             { timeout: 60000 });
  for (const n of opened.slice(3)) await call('probe_drop', n);
  assert.equal(await held(), base);
});

test('a connection that cannot be made ends in one Closed 1006 with a reason, and the page runs on', async () => {
  const cases = [
    `ws://127.0.0.1:${await unusedPort()}/arena`,  // nobody listens
    `http://127.0.0.1:${ws.port}/arena`,           // not a WebSocket address
    'ws://127.0.0.1:6000/arena',                   // a port the browser refuses to dial
    'ws://[::1/arena',                             // not an address at all: the page's constructor throws
  ];
  for (const url of cases) {
    const n = await open(url, [1]);
    const all = await events(n, 1);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const settled = await page.evaluate((n) => window.zoziSockets[n], n);
    assert.equal(settled.length, 1, url);
    assert.equal(all[0].kind, 'closed', url);
    assert.equal(all[0].code, 1006, url);
    assert.equal(all[0].cause, 'abnormal', url);
    assert.ok(all[0].reason.length > 0, url);
  }
  assert.deepEqual(thrown, []);
  const n = await open(`ws://127.0.0.1:${ws.port}/arena`);
  assert.equal((await events(n, 1))[0].kind, 'connected');
});
