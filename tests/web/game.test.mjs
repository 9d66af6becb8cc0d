// The game in a landscape phone browser, played with fingers: the menu, a match steered by dragging
// with a second finger on the boost button, the score line, the nickname in a real <input>, and the
// control mode and skin kept across a reload. The game runs in its test mode (a fixed step a frame) and
// every wait is on its state; checks are on screenshot pixels (device pixels, 2 per CSS pixel), taken
// once the state says the screen is there, and on the page's storage.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, test } from 'node:test';
import { Fingers, launch, openPage, phone, screenshot, serve, testQuery, waitForState, waitFrames } from './harness.mjs';

let server, browser, gameUrl;
const W = phone.viewport.width, H = phone.viewport.height;  // CSS pixels
const dpr = phone.deviceScaleFactor;

before(async () => {
  server = await serve();
  gameUrl = server.url + testQuery;
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// Colours of the game's art, loosely: enough to tell its pieces from the dark backgrounds.
const isGreen = ([r, g, b]) => g > 150 && g - r > 60 && g - b > 60;
const isPurple = ([r, g, b]) => b > 170 && r > 60 && r < 180 && g < 120;
const isCyan = ([r, g, b]) => b > 190 && g > 170 && r < 130;
const isWhite = ([r, g, b]) => r > 200 && g > 200 && b > 200;
const isCopper = ([r, g, b]) => r > 60 && r > 1.4 * g && r > 2 * b;  // the boost button, even dimmed
const isBright = ([r, g, b]) => Math.max(r, g, b) > 120;
const isColourful = ([r, g, b]) => Math.max(r, g, b) > 140 && Math.max(r, g, b) - Math.min(r, g, b) > 70;

// A region in CSS pixels; counts and centroids come back in CSS pixels too.
function region(shot, x, y, w, h, test) {
  let n = 0, sx = 0, sy = 0;
  for (let py = Math.round(y * dpr); py < Math.min(shot.height, Math.round((y + h) * dpr)); ++py)
    for (let px = Math.round(x * dpr); px < Math.min(shot.width, Math.round((x + w) * dpr)); ++px)
      if (test(shot.pixel(px, py))) {
        ++n;
        sx += px;
        sy += py;
      }
  return { n, x: n ? sx / n / dpr : 0, y: n ? sy / n / dpr : 0 };
}

function meanBrightness(shot, x, y, w, h) {
  let sum = 0, n = 0;
  for (let py = Math.round(y * dpr); py < Math.round((y + h) * dpr); ++py)
    for (let px = Math.round(x * dpr); px < Math.round((x + w) * dpr); ++px) {
      const [r, g, b] = shot.pixel(px, py);
      sum += r + g + b;
      ++n;
    }
  return sum / n / 3;
}

// How far the pellets moved from screenshot a to b, in CSS pixels: the shift that lays most of a's
// colourful pixels onto b's. The middle (the player's snake) and the boost button stay out, as they
// do not move with the world.
function sceneShift(a, b) {
  const step = 4, cols = Math.ceil(a.width / step);
  const fixed = (x, y) => (Math.abs(x / dpr - W / 2) < 70 && Math.abs(y / dpr - H / 2) < 70) ||
                          (x / dpr > W - H * 0.4 && y / dpr > H * 0.6);
  const points = [], inB = new Set();
  for (let y = 0; y < a.height; y += step)
    for (let x = 0; x < a.width; x += step) {
      if (fixed(x, y)) continue;
      if (isColourful(a.pixel(x, y))) points.push([x / step, y / step]);
      if (isColourful(b.pixel(x, y))) inB.add((y / step) * cols + x / step);
    }
  let best = { matched: -1, dx: 0, dy: 0 };
  for (let dy = -30; dy <= 30; ++dy)
    for (let dx = -30; dx <= 30; ++dx) {
      let matched = 0;
      for (const [x, y] of points) matched += inB.has((y + dy) * cols + x + dx) ? 1 : 0;
      if (matched > best.matched) best = { matched, dx, dy };
    }
  return { dx: best.dx * step / dpr, dy: best.dy * step / dpr, matched: best.matched };
}

// The screen the state names, settled, and a look at it once it has been drawn.
async function settledOn(page, screen, options = {}) {
  const state = await waitForState(page, (s, screen) => s.screen === screen && s.settled, screen,
                                   { arg: screen, ...options });
  await waitFrames(page, 2);
  return { state, shot: await screenshot(page) };
}

// The menu, with its green start button there in full. After a match it comes back 1.6 s after the
// death and takes a few seconds to fade in.
async function menu(page) {
  const { shot } = await settledOn(page, 'menu', { frames: 1200 });
  const green = region(shot, W * 0.3, H * 0.65, W * 0.4, H * 0.35, isGreen);
  assert.ok(green.n > 20000, `the green "SinglePlayer Game" button (${green.n} pixels)`);
  return { shot, green };
}

// A bot killed the player's snake before the checks were through.
class PlayerDied extends Error {}

// Waits in a match until `pred(state, arg)` holds, or the player's snake has died.
async function inMatch(page, pred, what, arg = null) {
  const s = await waitForState(page, (s, [source, arg]) => !s.alive || (0, eval)('(' + source + ')')(s, arg), what,
                               { arg: [pred.toString(), arg] });
  if (!s.alive) throw new PlayerDied(`the player died waiting for ${what}`);
  return s;
}

// One match from the menu: start, look, steer, boost. Throws on the first check that fails.
async function playMatch(page, fingers, start) {
  // "SinglePlayer Game": the menu goes and the match shows the player's snake and pellets.
  await fingers.tap(1, start.x, start.y);
  const started = await waitForState(page, (s) => s.screen === 'match' && (s.settled || !s.alive), 'the match');
  if (!started.alive) throw new PlayerDied('the player died as the match began');
  await waitFrames(page, 2);
  const match = await screenshot(page);
  assert.ok(region(match, W * 0.3, H * 0.45, W * 0.4, H * 0.3, isPurple).n < 100, 'the menu has gone');
  // The player's snake sits in the middle of the screen, over the dark floor.
  assert.ok(region(match, W / 2 - 40, H / 2 - 40, 80, 80, isBright).n > 400, 'a snake in the middle');
  // Pellets all over the world, not in one place: colourful dots in most parts of the screen.
  let parts = 0;
  for (let i = 0; i < 3; ++i)
    for (let j = 0; j < 3; ++j) parts += region(match, W * i / 3, H * j / 3, W / 3, H / 3, isColourful).n > 20 ? 1 : 0;
  assert.ok(parts >= 4, `pellets in ${parts} of 9 parts of the screen`);
  // The score line in white at the top left.
  assert.ok(region(match, 0, 0, W * 0.2, H * 0.1, isWhite).n > 150, 'the score line');

  // Steering: the snake turns where the finger drags. Once the state says it heads that way, the
  // screen shows it: the camera keeps its head in the middle, so the world (its pellets) slides the
  // other way, and the shift of the pellets between two screenshots is against the snake's heading.
  const heading = async () => {
    const a = await screenshot(page);
    await waitFrames(page, 6);
    const b = await screenshot(page);
    const shift = sceneShift(a, b);
    return { x: -shift.dx, y: -shift.dy, matched: shift.matched };
  };
  // Headings in degrees with y down the screen: up and right is 270 to 360, down and right 0 to 90.
  const headingWithin = (s, [from, to]) => s.heading > from && s.heading < to;
  await fingers.start(1, W * 0.55, H * 0.55);
  await fingers.drag(1, W * 0.75, H * 0.2, 15);
  await inMatch(page, headingWithin, 'a heading up and right', [285, 350]);
  let h = await heading();
  assert.ok(h.x > 3 && h.y < -1, `heading up and right (${JSON.stringify(h)})`);
  await fingers.drag(1, W * 0.75, H * 0.85, 20);
  await inMatch(page, headingWithin, 'a heading down and right', [10, 80]);
  h = await heading();
  assert.ok(h.x > 3 && h.y > 1, `heading down and right (${JSON.stringify(h)})`);
  const s = await screenshot(page);

  // Boosting: a second finger holds the boost button while the first still steers; the button lights up
  // (opacity 0.3 to 0.6) and dims again when the finger lifts.
  // The button's place at the bottom right (the layout is in units of the screen's height).
  const boost = { x: W - H * 0.2, y: H * 0.79 };
  assert.ok(region(s, boost.x - 35, boost.y - 35, 70, 70, isCopper).n > 1000, 'the boost button at the bottom right');
  // Lit copper: the button's own colours at opacity 0.6; at 0.3 they are too dark to count.
  const lit = (shot) => region(shot, boost.x - 30, boost.y - 30, 60, 60,
                               ([r, g, b]) => r > 120 && r > 1.6 * g && r > 2.5 * b).n;
  const idle = lit(s);
  await fingers.start(2, boost.x, boost.y);
  await fingers.drag(1, W * 0.8, H * 0.5, 10);
  await inMatch(page, (s) => s.boosting && s.boost_alpha >= 0.6, 'the boost button lit');
  await waitFrames(page, 2);
  const held = lit(await screenshot(page));
  assert.ok(held > 800 && held > 4 * idle, `the boost button lights up while held (${idle} -> ${held})`);
  await fingers.end(2);
  await inMatch(page, (s) => !s.boosting && s.boost_alpha <= 0.3, 'the boost button dimmed');
  await waitFrames(page, 2);
  const released = lit(await screenshot(page));
  assert.ok(released < held / 4, `and dims when let go (${held} -> ${released})`);
}

// A bot may kill the player's snake before the checks are through; the game then goes back to the menu
// by itself, and the match is played again (up to three times in all). Any other failure stands.
async function playUntilChecked(page, fingers, start) {
  for (let attempt = 1; ; ++attempt) {
    try {
      await playMatch(page, fingers, start);
      return;
    } catch (e) {
      for (const id of [...fingers.down.keys()]) await fingers.end(id);
      // A check that failed as the player died is no failure of the game's: the state tells.
      const died = e instanceof PlayerDied || !(await page.evaluate(() => Module.zozi.state.alive));
      if (!died || attempt === 3) throw e;
      console.log(`${e.message}; playing another match`);
      await menu(page);
    }
  }
}

test('the menu, a match steered with one finger and boosted with another, the score line', async () => {
  // A plain skin (0), so that the player's snake has one colour to find it by.
  const seeded = await browser.newContext(phone);
  await seeded.addInitScript(() => {
    if (!localStorage.getItem('WrenlowSnake.store.WrenlowSnake'))
      localStorage.setItem('WrenlowSnake.store.WrenlowSnake', '{"snakercv123": "0"}');
  });
  const { context, page, errors } = await openPage(browser, gameUrl, { context: seeded });
  const { shot, green } = await menu(page);

  // The menu at device-pixel size: the logo's cyan word at the top, the two start buttons in the middle.
  assert.equal(shot.width, W * dpr);
  assert.equal(shot.height, H * dpr);
  assert.ok(region(shot, 0, 0, W, H * 0.35, isCyan).n > 5000, 'the logo');
  const purple = region(shot, W * 0.3, H * 0.45, W * 0.4, H * 0.3, isPurple);
  assert.ok(purple.n > 20000, 'the "MultiPlayer Game" button');
  assert.ok(green.y > purple.y + 40, '"SinglePlayer Game" below "MultiPlayer Game"');
  assert.ok(Math.abs(green.x - W / 2) < 20 && Math.abs(purple.x - W / 2) < 20, 'both centred');

  const fingers = await Fingers.on(page);
  await playUntilChecked(page, fingers, green);
  for (const id of [...fingers.down.keys()]) await fingers.end(id);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the nickname is typed into a real <input>, filtered and cut by the game', async () => {
  const { context, page, errors } = await openPage(browser, gameUrl);
  await menu(page);
  const input = page.locator('input.zozi-field');
  assert.equal(await input.isVisible(), true);
  assert.equal(await input.inputValue(), 'Enter Your Name');
  await input.tap();
  // The game clears its placeholder when the field gets the focus.
  await waitForState(page, () => document.querySelector('input.zozi-field').value === '', 'the placeholder cleared');
  await page.keyboard.type('Wrén ~ 42');
  assert.equal(await input.inputValue(), 'Wrn ~ 42', 'codes outside 32 to 126 are dropped');
  // More than 24 characters: the game cuts the field's text, and the <input> follows.
  await page.keyboard.type('abcdefghijklmnopqrstuvwxyz');
  await waitForState(page, () => document.querySelector('input.zozi-field').value.length === 24, 'the text cut');
  assert.equal(await input.inputValue(), 'Wrn ~ 42abcdefghijklmnop');
  // Return ends the focus; the game keeps what was typed.
  await page.keyboard.press('Enter');
  await waitForState(page, () => document.activeElement.tagName === 'BODY', 'the focus gone');
  await waitFrames(page, 3);
  assert.equal(await input.inputValue(), 'Wrn ~ 42abcdefghijklmnop');
  assert.deepEqual(errors, []);
  await context.close();
});

// A stored name shows selected once the field has the focus: the code word typed over it (in any
// case) unlocks skin 42, where appending would have made it a name; a tap without typing keeps the name.
test('the nickname field selects a stored name: the code word typed over it gives skin 42', async () => {
  const shipped = JSON.parse(fs.readFileSync(new URL('../../config/services.json', import.meta.url), 'utf8'));
  const codeWord = [...shipped.skins.code_word].map((ch, i) => (i % 2 ? ch.toUpperCase() : ch.toLowerCase())).join('');
  for (const typed of [codeWord, null]) {
    const seeded = await browser.newContext(phone);
    await seeded.addInitScript(() => {
      if (!sessionStorage.getItem('seeded')) {
        sessionStorage.setItem('seeded', '1');
        localStorage.setItem('WrenlowSnake.store.WrenlowSnake', '{"nickname": "Bob"}');
      }
    });
    const { context, page, errors } = await openPage(browser, gameUrl, { context: seeded });
    const { green } = await menu(page);
    const input = page.locator('input.zozi-field');
    assert.equal(await input.inputValue(), 'Bob');
    await input.tap();
    await waitForState(page, (s) => s.typing, 'the field focused');
    await waitFrames(page, 2);
    const selection = await input.evaluate((e) => [e.selectionStart, e.selectionEnd]);
    assert.deepEqual(selection, [0, 3], 'the stored name selected');
    if (typed) {
      await page.keyboard.type(typed);
      assert.equal(await input.inputValue(), typed, 'typing replaced the name');
    }
    await page.keyboard.press('Enter');
    await waitForState(page, (s) => !s.typing, 'the focus gone');
    assert.equal(await input.inputValue(), typed || 'Bob');
    const fingers = await Fingers.on(page);
    await fingers.tap(1, green.x, green.y);
    const started = await waitForState(page, (s) => s.alive, 'the match');
    if (typed) assert.equal(started.skin, 42, 'skin 42');
    else assert.ok(started.skin >= 0 && started.skin <= 8, `a skin of the first nine (${started.skin})`);
    // The store after the game's delay: the code word never becomes the name offered next time.
    await waitForState(page, (s, want) => {
      const k = JSON.parse(localStorage.getItem('WrenlowSnake.store.WrenlowSnake') || '{}');
      return k.nickname === 'Bob' && (!want || k.snakercv123 === '42');
    }, 'the store', { arg: !!typed });
    const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('WrenlowSnake.store.WrenlowSnake')));
    assert.equal(kept.snakercv123, typed ? '42' : undefined);
    assert.deepEqual(errors, []);
    await context.close();
  }
});

test('the chosen control mode and skin survive a reload', async () => {
  const { context, page, errors } = await openPage(browser, gameUrl);
  await menu(page);
  const fingers = await Fingers.on(page);
  const leftCard = [W * 0.327, H * 0.414], rightCard = [W * 0.673, H * 0.42], cont = [W * 0.5, H * 0.814];
  // The screen is 480 design units tall. On this long phone screen the settings gear stands 400
  // units left of the centre (110 units square, its foot on the bottom edge), the Skins button 700
  // units from the left edge (121 by 81 units, 8 above the bottom edge).
  const unit = H / 480;
  const gear = [W / 2 - unit * (400 - 55), unit * (480 - 55)], skins = [unit * (700 + 60.5), unit * (480 - 8 - 40.5)];
  const cardLight = (shot, [x, y]) => meanBrightness(shot, x - 40, y - 40, 80, 80);

  // Settings: the arrow is the mode at first; pick the joystick and go back.
  await fingers.tap(1, ...gear);
  let panel = (await settledOn(page, 'settings')).shot;
  assert.ok(region(panel, 0, 0, W, H, isGreen).n < 2000, 'the menu has gone');
  assert.ok(cardLight(panel, leftCard) > cardLight(panel, rightCard) * 1.2, 'the arrow lit');
  await fingers.tap(1, ...rightCard);
  panel = (await settledOn(page, 'settings')).shot;
  assert.equal((await waitForState(page, () => true, 'the state')).control_mode, 3, 'the joystick chosen');
  assert.ok(cardLight(panel, rightCard) > cardLight(panel, leftCard) * 1.2, 'the joystick lit');
  await fingers.tap(1, ...cont);
  await menu(page);

  // Skins: two steps on and SELECT; the preview's colours are the skin's.
  const preview = (s) => {
    const band = [W * 0.36, H * 0.44, W * 0.28, H * 0.12];
    let r = 0, g = 0, b = 0, n = 0;
    for (let py = Math.round(band[1] * dpr); py < (band[1] + band[3]) * dpr; ++py)
      for (let px = Math.round(band[0] * dpr); px < (band[0] + band[2]) * dpr; ++px) {
        const p = s.pixel(px, py);
        if (Math.max(...p) < 90) continue;  // the floor
        r += p[0]; g += p[1]; b += p[2]; ++n;
      }
    return { n, rgb: [r / n, g / n, b / n] };
  };
  await fingers.tap(1, ...skins);
  const { state: opened, shot: chooser } = await settledOn(page, 'skins');
  assert.ok(preview(chooser).n > 3000, 'the preview snake');
  assert.ok(region(chooser, W * 0.3, H * 0.65, W * 0.4, H * 0.35, isGreen).n < 2000, 'the menu has gone');
  for (const step of [1, 2]) {
    await fingers.tap(1, W * 0.793, H * 0.5);
    await waitForState(page, (s, want) => s.skin === want, `skin ${opened.skin + step}`, { arg: opened.skin + step });
  }
  await waitFrames(page, 2);
  const chosen = preview(await screenshot(page));
  await fingers.tap(1, ...cont);
  await menu(page);

  // Both reach the storage after the game's delay.
  const settled = await waitForState(page, () => {
    const kept = JSON.parse(localStorage.getItem('WrenlowSnake.store.WrenlowSnake') || '{}');
    return kept.control_mode === '3' && /^\d+$/.test(kept.snakercv123 || '');
  }, 'the choices stored');
  assert.equal(settled.control_mode, 3);

  // After a reload the settings panel shows the joystick, and the chooser starts on the chosen skin.
  await page.reload();
  await menu(page);
  await fingers.tap(1, ...gear);
  panel = (await settledOn(page, 'settings')).shot;
  assert.ok(cardLight(panel, rightCard) > cardLight(panel, leftCard) * 1.2, 'the joystick kept');
  await fingers.tap(1, ...cont);
  await menu(page);
  await fingers.tap(1, ...skins);
  const again = preview((await settledOn(page, 'skins')).shot);
  const distance = Math.hypot(...again.rgb.map((c, i) => c - chosen.rgb[i]));
  assert.ok(distance < 25, `the chosen skin again (${chosen.rgb.map(Math.round)} vs ${again.rgb.map(Math.round)})`);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a page turned 4:3 lays the menu out again: the buttons stay inside it and still answer', async () => {
  const { context, page, errors } = await openPage(browser, gameUrl);
  await menu(page);
  const w = Math.round(H * 4 / 3), unit = H / 480;
  await page.setViewportSize({ width: w, height: H });
  // The canvas follows at the game's next frame, and the game lays the menu out for it.
  await waitForState(page, (s, width) => Module.zozi.canvas.width === width && s.screen === 'menu' && s.settled,
                     'the menu at 4:3', { arg: w * dpr });
  await waitFrames(page, 2);
  const shot = await screenshot(page);
  assert.equal(shot.width, w * dpr);
  assert.ok(region(shot, w * 0.3, H * 0.65, w * 0.4, H * 0.35, isGreen).n > 15000, 'the menu at 4:3');
  const green = region(shot, 0, H * 0.65, w, H * 0.35, isGreen);
  assert.ok(Math.abs(green.x - w / 2) < 10, `"SinglePlayer Game" centred (${green.x} of ${w})`);
  // The gear 27 units in from the left edge, the Skins button 154 units in from the right one.
  const gear = [unit * (27 + 55), unit * (480 - 55)], skins = [w - unit * (154 - 60.5), unit * (480 - 8 - 40.5)];
  assert.ok(meanBrightness(shot, gear[0] - 20, gear[1] - 20, 40, 40) > 70, 'the settings gear');
  assert.ok(meanBrightness(shot, skins[0] - 40, skins[1] - 25, 80, 50) > 40, 'the Skins button');
  const fingers = await Fingers.on(page);
  await fingers.tap(1, ...gear);
  const { shot: panel } = await settledOn(page, 'settings');
  assert.ok(region(panel, 0, 0, w, H, isGreen).n < 2000, 'the settings panel');
  assert.deepEqual(errors, []);
  await context.close();
});

test('"MultiPlayer Game" without a network: the game says so in a dialog and stays on the menu', async () => {
  const { context, page, errors } = await openPage(browser, gameUrl);
  const { shot } = await menu(page);
  const purple = region(shot, W * 0.3, H * 0.45, W * 0.4, H * 0.3, isPurple);
  // The page's offline copy is made and runs the page first: cut off while it downloads, the browser
  // reports its fetches, and what it fetches for the page later (the icon, at the tap) must come from it.
  await page.evaluate(async () => {
    const sw = navigator.serviceWorker;
    const reg = await sw.ready;
    while (reg.active.state !== 'activated') await new Promise((r) => reg.active.addEventListener('statechange', r, { once: true }));
    if (!sw.controller) await new Promise((r) => sw.addEventListener('controllerchange', r, { once: true }));
  });
  await context.setOffline(true);
  const fingers = await Fingers.on(page);
  await fingers.tap(1, purple.x, purple.y);
  const dialog = page.locator('.zozi-dialog');
  await waitForState(page, (s) => s.alerts === 1, 'the dialog');
  assert.equal(await dialog.locator('h2').textContent(), 'Network Problem !');
  await dialog.locator('button', { hasText: 'OK' }).tap();
  assert.equal(await dialog.count(), 0);
  // The game has had the answer, and a few frames later it is still on the menu.
  await waitForState(page, (s) => s.alerts === 0, 'the answer handled');
  await waitFrames(page, 30);
  const { state, shot: after } = await settledOn(page, 'menu');
  assert.equal(state.screen, 'menu');
  assert.ok(region(after, W * 0.3, H * 0.45, W * 0.4, H * 0.3, isPurple).n > 20000, 'still the menu');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a lost WebGL context comes back with every texture: the menu shows again', async () => {
  const { context, page, errors } = await openPage(browser, gameUrl);
  await menu(page);
  await page.evaluate(() => {
    window.zoziLose = Module.zozi.canvas.getContext('webgl').getExtension('WEBGL_lose_context');
    window.zoziLose.loseContext();
  });
  await waitForState(page, (s) => !s.drawing, 'the context lost');
  await waitFrames(page, 5);
  await page.evaluate(() => window.zoziLose.restoreContext());
  await waitForState(page, (s) => s.drawing, 'the context back');
  // The same menu, drawn from textures uploaded anew from their bitmaps.
  const { shot } = await menu(page);
  assert.ok(region(shot, 0, 0, W, H * 0.35, isCyan).n > 5000, 'the logo');
  assert.ok(region(shot, W * 0.3, H * 0.45, W * 0.4, H * 0.3, isPurple).n > 20000, 'the "MultiPlayer Game" button');
  assert.deepEqual(errors, []);
  await context.close();
});

test('with a mouse, as in a desktop browser, a click is a touch: "SinglePlayer Game" starts a match; hover steers, Esc pauses', async () => {
  const context = await browser.newContext({ viewport: { width: W, height: H }, deviceScaleFactor: dpr });
  const { page, errors } = await openPage(browser, gameUrl, { context });
  const { green } = await menu(page);
  await page.mouse.move(green.x, green.y);
  await page.mouse.down();
  await waitFrames(page, 3);
  await page.mouse.up();
  // The match has begun, the menu's buttons gave way to it and the score line is up.
  const match = await waitForState(page, (s) => s.screen === 'match' && (s.settled || !s.alive), 'the match');
  assert.ok(match.alive, 'the player lives as the match begins');
  await waitFrames(page, 2);
  const shot = await screenshot(page);
  assert.ok(region(shot, W * 0.3, H * 0.45, W * 0.4, H * 0.3, isPurple).n < 100, 'the menu has gone');
  assert.ok(region(shot, 0, 0, W * 0.2, H * 0.1, isWhite).n > 150, 'the score line');

  // The mouse steers without a button: moved to the left edge, the snake heads left (the state says
  // so), so the world's pellets slide to the right.
  await page.mouse.move(W * 0.03, H * 0.5, { steps: 5 });
  await waitForState(page, (s) => s.heading > 160 && s.heading < 200, 'a heading left');
  const a = await screenshot(page);
  await waitFrames(page, 6);
  const shift = sceneShift(a, await screenshot(page));
  assert.ok(shift.dx > 3 && Math.abs(shift.dy) < shift.dx, `heading left (${JSON.stringify(shift)})`);

  // Esc pauses under the white "Paused" card, 110 units above the centre; Esc again goes on.
  const card = { x: W / 2 - 20, y: H / 2 - (110 + 35) * H / 480, w: 40, h: 6 };
  const cardShown = (s) => region(s, card.x, card.y, card.w, card.h, isWhite).n > 0.9 * card.w * card.h * dpr * dpr;
  await page.keyboard.press('Escape');
  await waitForState(page, (s) => s.paused, 'the pause');
  await waitFrames(page, 2);
  assert.ok(cardShown(await screenshot(page)), 'the paused card');
  await page.keyboard.press('Escape');
  await waitForState(page, (s) => !s.paused, 'the match going on');
  await waitFrames(page, 2);
  assert.ok(!cardShown(await screenshot(page)), 'the card gone');
  assert.deepEqual(errors, []);
  await context.close();
});
