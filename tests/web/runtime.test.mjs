// The web runtime under the game: localStorage stores across reloads, a store item that does not
// parse, the HTML dialog of an alert over a running frame loop, the page's visibility as activation.
// The game runs at a fixed step a frame; every wait is on its state (harness.mjs: waitForState).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launch, openPage, phone, serve, testQuery, waitForState, waitFrames } from './harness.mjs';

let server, browser, gameUrl;

before(async () => {
  server = await serve();
  gameUrl = server.url + testQuery;
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const settingsItem = 'WrenlowSnake.store.WrenlowSnake';
const rateItem = 'WrenlowSnake.store.RateGame';

async function started(page) {
  await waitForState(page, (s) => s.frame > 10, 'the first frames');
}

// The settings' start-up write reaches the storage after the game's one-second delay.
async function settingsWritten(page) {
  await waitForState(page, (s, n) => (JSON.parse(localStorage.getItem(n) || '{}')).stgalertdone === '2',
                     'the settings written', { arg: settingsItem });
}

function item(page, name) {
  return page.evaluate((n) => window.localStorage.getItem(n), name);
}

async function hide(page, hidden) {
  await page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { value: h, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: h ? 'hidden' : 'visible', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

test('stores live in localStorage across reloads; the third launch asks for a rating in a dialog', async () => {
  const { context, page, errors } = await openPage(browser, gameUrl);
  await started(page);
  // The first launch saves the rating record at once, with its date as a date.
  const first = JSON.parse(await item(page, rateItem));
  assert.equal(first.launchCount, 1);
  assert.equal(first.GameRated, false);
  assert.ok(Math.abs(first.date.$date - Date.now()) < 60000);
  await settingsWritten(page);

  // Leaving the page saves the count; the next page reads it back.
  await page.reload();
  await started(page);
  assert.equal(JSON.parse(await item(page, rateItem)).launchCount, 1, 'counted in memory, saved when left');
  assert.equal(await page.locator('.zozi-dialog').count(), 0);
  await page.reload();
  await started(page);
  assert.equal(JSON.parse(await item(page, rateItem)).launchCount, 2);

  // Third launch: the prompt is an HTML dialog, and the game's frames go on under it.
  const dialog = page.locator('.zozi-dialog');
  await waitForState(page, (s) => s.alerts === 1, 'the prompt');
  assert.equal(await dialog.locator('h2').textContent(), 'Rate Us!');
  assert.deepEqual(await dialog.locator('button').allTextContents(), ['Rate', 'Ask Later']);
  // The frame loop runs on: frames pass with the question still open.
  const under = await waitFrames(page, 30);
  assert.equal(under.alerts, 1, 'frames run under the dialog');

  // "Ask Later" starts the count again once the game has had the answer (at its next frame); hiding
  // the page (deactivation) saves it.
  await dialog.locator('button', { hasText: 'Ask Later' }).tap();
  assert.equal(await dialog.count(), 0);
  await waitForState(page, (s) => s.alerts === 0, 'the answer handled');
  await hide(page, true);
  assert.equal(JSON.parse(await item(page, rateItem)).launchCount, 1);
  await hide(page, false);

  // Two launches later it asks again; "Rate" opens the store page and the game never asks again.
  await page.reload();
  await started(page);
  await page.reload();
  await started(page);
  await waitForState(page, (s) => s.alerts === 1, 'the prompt again');
  const popup = context.waitForEvent('page', { timeout: 120000 }).catch(() => null);
  await page.evaluate(() => {
    window.zoziOpened = [];
    const open = window.open;
    window.open = function (url, target) {
      window.zoziOpened.push(url);
      return open.call(window, 'about:blank', target);
    };
  });
  await dialog.locator('button', { hasText: 'Rate' }).tap();
  await waitForState(page, (s) => s.alerts === 0, 'the answer handled');
  await popup;
  assert.deepEqual(await page.evaluate(() => window.zoziOpened), ['market://details?id=com.wrenlowgames.snake']);
  await hide(page, true);
  assert.equal(JSON.parse(await item(page, rateItem)).GameRated, true);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a store item that does not parse is kept aside and the store starts empty', async () => {
  const context = await browser.newContext(phone);
  await context.addInitScript(([n]) => {
    if (!sessionStorage.getItem('seeded')) {
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem(n, '{"best_score": "12", oops');
      localStorage.setItem(n + '.corrupt', 'an older copy');
    }
  }, [settingsItem]);
  const { page, errors } = await openPage(browser, gameUrl, { context });
  await started(page);
  // The earlier copy stays; the new one goes beside it.
  assert.equal(await item(page, settingsItem + '.corrupt'), 'an older copy');
  assert.equal(await item(page, settingsItem + '.corrupt.2'), '{"best_score": "12", oops');
  await settingsWritten(page);
  assert.equal(JSON.parse(await item(page, settingsItem)).best_score, undefined);
  assert.deepEqual(errors, []);
  await context.close();
});

test('held upright, the page asks to be turned; in landscape the hint is gone', async () => {
  const context = await browser.newContext({ ...phone, viewport: { width: 390, height: 844 } });
  const { page, errors } = await openPage(browser, gameUrl, { context });
  await started(page);
  const hint = page.locator('#turn');
  assert.equal(await hint.isVisible(), true);
  // The canvas still follows the screen in device pixels.
  assert.deepEqual(await page.evaluate(() => [Module.zozi.canvas.width, Module.zozi.canvas.height]), [780, 1688]);
  await page.setViewportSize({ width: 844, height: 390 });
  // The canvas follows at the game's next frame.
  await waitForState(page, () => Module.zozi.canvas.width === 1688, 'the canvas turned');
  assert.equal(await hint.isVisible(), false);
  assert.deepEqual(await page.evaluate(() => [Module.zozi.canvas.width, Module.zozi.canvas.height]), [1688, 780]);
  assert.deepEqual(errors, []);
  await context.close();
});

test('put away in the back/forward cache the game pauses, and it goes on when the page comes back', async () => {
  const { context, page, errors } = await openPage(browser, gameUrl);
  // The nickname field is there once the menu is.
  await waitForState(page, (s) => s.screen === 'menu' && s.settled, 'the menu');
  // The game cuts a nickname longer than 24 characters in its frame; a paused game cuts nothing.
  const typeName = (name) => page.evaluate((n) => {
    const input = document.querySelector('input.zozi-field');
    input.value = n;
    input.dispatchEvent(new Event('input'));
  }, name);
  const name = () => page.evaluate(() => document.querySelector('input.zozi-field').value);
  const cut = (s, n) => document.querySelector('input.zozi-field').value.length === n;
  await typeName('a'.repeat(30));
  await waitForState(page, cut, 'the name cut while running', { arg: 24 });
  assert.equal(await name(), 'a'.repeat(24));
  await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: true })));
  await typeName('b'.repeat(30));
  // The page's frames go on; the game's do not.
  await waitFrames(page, 20);
  assert.equal(await name(), 'b'.repeat(30), 'nothing runs while put away');
  await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pageshow', { persisted: true })));
  await waitForState(page, cut, 'the name cut when running again', { arg: 24 });
  assert.equal(await name(), 'b'.repeat(24), 'running again');
  assert.deepEqual(errors, []);
  await context.close();
});
