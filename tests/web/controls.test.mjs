// The page's controls beside the game's: the keyboard is the player's (the
// page takes only the game's keys and its own), page buttons work by key.
// Needs SPARKBLADE_SITE (scripts/web-check sets it).
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {assert_same_picture, differences_from, open_game as open_page, pause, press,
        site_in_browser} from './harness.mjs';

const test_timeout = {timeout: 90000};

const live = site_in_browser();
const open_game = (options) => open_page(live.browser, live.address, options);

// Keys sent to the page as the browser sends them, and whether the page may
// take them from the browser (cancel them).
const keys = [
  {key: 'ArrowLeft', code: 37, taken: true},
  {key: 'ArrowDown', code: 40, taken: true},
  {key: 'x', code: 88, taken: true},
  {key: 'z', code: 90, taken: true},
  {key: 'Enter', code: 13, taken: true},
  {key: ' ', code: 32, taken: true},
  {key: 'Escape', code: 27, taken: true},
  {key: 'Tab', code: 9, taken: false},
  {key: 'F5', code: 116, taken: false},
  {key: 'F11', code: 122, taken: false},
  {key: 'F12', code: 123, taken: false},
  {key: 'r', code: 82, ctrlKey: true, taken: false},
  {key: '=', code: 187, ctrlKey: true, taken: false},
  {key: 'x', code: 88, ctrlKey: true, taken: false},
  {key: 'ArrowLeft', code: 37, altKey: true, taken: false},
  {key: 'a', code: 65, taken: false},
];

test('the page takes only the game\'s keys and leaves the browser\'s alone', test_timeout, async () => {
  const {page, errors} = await open_game();
  const taken = await page.evaluate((keys) => keys.map(({key, code, ctrlKey = false, altKey = false}) => {
    const down = new KeyboardEvent('keydown', {key, ctrlKey, altKey, bubbles: true, cancelable: true});
    Object.defineProperty(down, 'keyCode', {value: code});
    const kept = document.dispatchEvent(down);
    const up = new KeyboardEvent('keyup', {key, ctrlKey, altKey, bubbles: true, cancelable: true});
    Object.defineProperty(up, 'keyCode', {value: code});
    document.dispatchEvent(up);
    return !kept;
  }), keys);
  const wrong = keys.filter((key, i) => taken[i] !== key.taken)
    .map((key) => `${key.ctrlKey ? 'Ctrl+' : ''}${key.altKey ? 'Alt+' : ''}${key.key} ${key.taken ? 'left' : 'taken'}`);
  assert.deepEqual(wrong, []);
  assert.deepEqual(errors, []);
  await page.close();
});

test('Tab reaches the page\'s buttons, and Return or Space works the focused one, not the game',
     test_timeout, async () => {
  const {page, errors} = await open_game();
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.tagName), 'BUTTON', 'Tab reached no button');
  for (const key of ['Enter', ' ']) {
    await page.focus('#help-button');
    const before = await page.$eval('#help-button', (button) => button.getAttribute('aria-expanded'));
    await press(page, key);
    await pause(300);
    const after = await page.$eval('#help-button', (button) => button.getAttribute('aria-expanded'));
    assert.notEqual(after, before, `${JSON.stringify(key)} on the Help button did not work it`);
    assert_same_picture(await differences_from(page, 'title.png'), `the menu after ${JSON.stringify(key)} on Help`);
  }
  // Once the game has ended, Return on Help works Help and starts no game.
  await press(page, 'Escape');
  await page.waitForFunction(() => window.game_exit_status !== undefined, {timeout: 10000});
  await page.focus('#help-button');
  await press(page, 'Enter');
  await pause(300);
  assert.equal(await page.evaluate(() => window.game_plays), 1, 'Return on Help started a game');
  assert.deepEqual(errors, []);
  await page.close();
});
