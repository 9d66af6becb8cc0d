// Sound in the browser: no audio context until the player's first touch (browsers allow one only from
// a gesture), then a running context whose graph carries sound while a match is played.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Fingers, launch, openPage, phone, serve } from './harness.mjs';

let server, browser;
const W = phone.viewport.width, H = phone.viewport.height;  // CSS pixels

before(async () => {
  server = await serve();
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

test('the audio context is made at the first touch and sounds while a match runs', async () => {
  const { context, page, errors } = await openPage(browser, server.url);
  await page.waitForFunction(() => Module.zozi && Module.zozi.frames > 60 && Module.zoziAudio, null,
                             { timeout: 20000 });
  assert.equal(await page.evaluate(() => Module.zoziAudio.ctx), null, 'no context before a gesture');

  // The first touch, on an empty part of the menu, makes the context.
  const fingers = await Fingers.on(page);
  await fingers.tap(1, W * 0.12, H * 0.4);
  await page.waitForFunction(() => Module.zoziAudio.ctx && Module.zoziAudio.ctx.state === 'running', null,
                             { timeout: 5000 });
  const before = await page.evaluate(() => Module.zoziAudio.plays);

  // "SinglePlayer Game" (its click and the opening notes), then a match steered round for pellets.
  await fingers.tap(1, W / 2, H * 0.85);
  await page.waitForFunction((n) => Module.zoziAudio.plays >= n + 2, before, { timeout: 5000 });
  await fingers.start(2, W * 0.6, H * 0.5);
  await fingers.drag(2, W * 0.8, H * 0.3, 10);
  // The analyser after the limiter sees sound: the graph is live, not only scheduled.
  const peak = await page.waitForFunction(() => {
    const p = Module.zoziAudio.peak();
    return p > 0.01 ? p : 0;
  }, null, { timeout: 5000, polling: 10 });
  const p = await peak.jsonValue();
  assert.ok(p > 0.01 && p <= 1, `sound in the graph (peak ${p})`);
  await fingers.end(2);

  // M mutes: the master gain is set to 0 (the browser glides it there on its audio thread).
  await page.keyboard.press('m');
  await page.waitForFunction(() => Module.zoziAudio.muted, null, { timeout: 10000 });
  assert.equal(await page.evaluate(() => Module.zoziAudio.level()), 0);
  assert.deepEqual(errors, []);
  await context.close();
});
