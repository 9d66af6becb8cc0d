// Sound in the browser: no audio context until the player's first touch (browsers allow one only from
// a gesture), then a running context whose graph carries sound while a match is played.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Fingers, launch, openPage, phone, serve, waitForState } from './harness.mjs';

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
  await waitForState(page, (s) => s.screen === 'menu' && s.settled && !!Module.zoziAudio, 'the menu');
  assert.equal(await page.evaluate(() => Module.zoziAudio.ctx), null, 'no context before a gesture');

  // The first touch, on an empty part of the menu, makes the context.
  const fingers = await Fingers.on(page);
  await fingers.tap(1, W * 0.12, H * 0.4);
  await waitForState(page, () => !!Module.zoziAudio.ctx && Module.zoziAudio.ctx.state === 'running',
                     'a running audio context');
  const before = await page.evaluate(() => Module.zoziAudio.plays);

  // "SinglePlayer Game" (its click and the opening notes), then a match steered round for pellets.
  await fingers.tap(1, W / 2, H * 0.85);
  await waitForState(page, (s, n) => Module.zoziAudio.plays >= n + 2, 'the click and the opening notes',
                     { arg: before });
  await fingers.start(2, W * 0.6, H * 0.5);
  await fingers.drag(2, W * 0.8, H * 0.3, 10);
  // The analyser after the limiter sees sound: the graph is live, not only scheduled.
  await waitForState(page, () => {
    const p = Module.zoziAudio.peak();
    if (p > 0.01) window.zoziPeak = p;
    return p > 0.01;
  }, 'sound in the graph');
  const p = await page.evaluate(() => window.zoziPeak);
  assert.ok(p > 0.01 && p <= 1, `sound in the graph (peak ${p})`);
  await fingers.end(2);

  // M mutes: the master gain is set to 0 (the browser glides it there on its audio thread).
  await page.keyboard.press('m');
  await waitForState(page, () => Module.zoziAudio.muted, 'the sound muted');
  assert.equal(await page.evaluate(() => Module.zoziAudio.level()), 0);
  assert.deepEqual(errors, []);
  await context.close();
});
