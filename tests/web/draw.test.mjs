// Drawing in the browser (the probe's page, build/web/probe): Canvas 2D behind draw::Canvas, the image decoder behind
// SvgClip, and bitmaps through the GL renderer on WebGL 1.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launch, openPage, probeDir, screenshot, serve } from './harness.mjs';

let server, browser, page, errors, probe;

before(async () => {
  server = await serve(probeDir);
  browser = await launch();
  ({ page, errors } = await openPage(browser, server.url));
  // The probe has no frame loop to count: a generous ceiling for a busy machine.
  await page.waitForFunction(() => window.zoziProbe, null, { timeout: 120000 });
  probe = await page.evaluate(() => window.zoziProbe);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const alpha = (argb) => argb >>> 24;

test('shapes, gradients and bitmaps land on the right pixels, in straight ARGB', () => {
  const c = probe.circle;
  assert.equal(c.centre >>> 0, 0xFFFF0000);
  assert.equal(c.corner, 0);
  assert.equal(c.outsideAlpha, 0);
  assert.ok(c.edgeAlpha > 0 && c.edgeAlpha <= 255);
  // Pixels that were in the bitmap survive a canvas that draws nothing: channel order and alpha.
  assert.deepEqual(probe.kept.map((p) => p >>> 0), [0xFF123456, 0x80FF0000, 0]);
  // The gradient starts after the transform's 10 pixels, black, and ends white.
  const [before, start, mid, end] = probe.gradient.map((p) => p >>> 0);
  assert.equal(before, 0);
  assert.ok((start & 0xFF) <= 4 && alpha(start) === 255);
  assert.ok(Math.abs((mid & 0xFF) - 128) <= 6);
  assert.ok((end & 0xFF) >= 250);
  // Half opacity at twice the size: the centre is half covered, beyond the scaled disc nothing.
  assert.ok(Math.abs(probe.drawBitmap[0] - 128) <= 2);
  assert.equal(probe.drawBitmap[1], 0);
  // A box blur of 5 spreads one white pixel evenly over 5 x 5 and no further.
  assert.deepEqual(probe.blur, [10, 10, 0]);
});

test('text has the faces\' metrics and ink where its line says', () => {
  const [w, h, ascent] = probe.text.arial;
  // Arial's (Liberation Sans's) line at 20 px: ascent 18.1, descent 4.24.
  assert.ok(Math.abs(ascent - 18.105) < 0.01, `ascent ${ascent}`);
  assert.ok(Math.abs(h - 22.344) < 0.01, `height ${h}`);
  // Glyph by glyph, no kerning, in the same font as the desktop: the same advance to the pixel.
  assert.ok(Math.abs(w - 77.793) < 0.05, `width ${w}`);
  const [vw, vh] = probe.text.verdana;
  assert.ok(vw > w && vh > h, 'the bold face is wider and taller');
  assert.ok(probe.text.ink > 100);
  // Drawn at y = 2, the capital's top is a few pixels below the line's top, not above it.
  assert.ok(probe.text.inkTop >= 3 && probe.text.inkTop <= 8, `ink top ${probe.text.inkTop}`);
  assert.equal(probe.text.wrapped, 3, 'three words, one per line in 60 px');
});

test('pictures keep their document size and draw through the browser\'s decoder', () => {
  assert.equal(probe.missingPicture, true);
  assert.equal(probe.badPicture, true);
  const p = probe.picture;
  assert.ok(p, 'the shipped picture opened');
  assert.equal(p.bounds[0], 0);
  assert.equal(p.bounds[1], 0);
  assert.ok(p.bounds[2] > 0 && p.bounds[3] > 0);
  // The button fills most of its box at a quarter of its size.
  assert.ok(p.ink > p.pixels / 2, `${p.ink} of ${p.pixels} pixels painted`);
});

test('bitmaps reach the screen through WebGL at device-pixel size', async () => {
  const shot = await screenshot(page);
  assert.equal(shot.width, 844 * 2);
  // The disc, 4 times 40 pixels at the top left: red in the middle, the clear colour outside it.
  assert.deepEqual(shot.pixel(80, 80), [255, 0, 0]);
  assert.deepEqual(shot.pixel(4, 4), [0, 0, 0x40]);
  // The picture beside it: painted, not the clear colour.
  const painted = shot.count(200, 0, 300, 100, ([r, g, b]) => !(r === 0 && g === 0 && b === 0x40));
  assert.ok(painted > 300 * 100 / 2, `${painted} pixels of the picture`);
  assert.deepEqual(errors, []);
});
