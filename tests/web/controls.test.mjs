// The page's controls beside the game's: the keyboard is the player's (the
// page takes only the game's keys and its own), page buttons work by key;
// the pause stops the game's frames and sound without changing them, and
// comes by itself when the player leaves; mute and volume are kept across
// visits; a pad plays the menus and the scene as the keys it stands for.
// Needs SPARKBLADE_SITE (scripts/web-check sets it).
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {assert_on_ledge, assert_same_picture, ceiling_fps, changed_box, differences_from, frames, keep_picture,
        key_codes, landing_frames, open_game as open_page, pace_since, pause, picture_after, press,
        site_in_browser, super_jump_onto_ledge} from './harness.mjs';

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

const pictures = (page) => page.evaluate(() => window.sparkblade_probe.pictures.length);
const sound_state = (page) => page.evaluate(() => window.sparkblade_probe.outputs.at(-1)?.deref()?.context.state);
// The game's sound once it has reached `state`, or as it stands after 10 s:
// a sound context suspends or resumes a moment after the page asks it to,
// later on a busy machine.
async function sound_reaching(page, state) {
  try {
    await page.waitForFunction(
        (want) => window.sparkblade_probe.outputs.at(-1)?.deref()?.context.state === want, {timeout: 10000}, state);
  } catch {
    // told by the state as it stands
  }
  return sound_state(page);
}
const pressed = (page, id) => page.$eval(id, (button) => button.getAttribute('aria-pressed'));

// Waits for the page to show the pause (or its end) on the Pause button.
function paused_shown(page, paused) {
  return page.waitForFunction((want) => document.getElementById('pause').getAttribute('aria-pressed') === want,
                              {timeout: 10000}, String(paused));
}

test('the pause stops the frames and the sound, comes when the player leaves, and changes no frame',
     {timeout: 120000}, async () => {
  const {page, errors} = await open_game();
  await picture_after(page, () => press(page, 'Enter'));
  await frames(page, 25);
  await keep_picture(page);

  // The super jump onto the ledge, played on exact frames, with pauses in
  // its middle, keys held: by P, the button and the help.
  const key = (move, way) => ({type: `key${way}`, key_code: key_codes[move]});
  const last = await page.evaluate((steps) => window.sparkblade_probe.schedule(steps),
                                   super_jump_onto_ledge(key));
  const during = [
    {what: 'P', pause: () => press(page, 'p'), go_on: () => press(page, 'p')},
    {what: 'the button', pause: () => page.click('#pause'), go_on: () => page.click('#pause')},
    {what: 'the help', pause: () => page.click('#help-button'), go_on: () => page.click('#help-button')},
  ];
  for (const way of during) {
    await frames(page, 12);
    await pauses_and_goes_on(page, way);
  }
  await page.waitForFunction((until) => window.sparkblade_probe.pictures.length >= until,
                             {timeout: 60000}, last + landing_frames);
  assert_on_ledge(await changed_box(page));

  // Leaving the page pauses it too (which lets go of every key held).
  const leaving = [
    {what: 'a hidden tab', pause: () => page.evaluate(() => {
      Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});
      document.dispatchEvent(new Event('visibilitychange'));
      delete document.hidden;
    }), go_on: () => page.click('#pause')},
    {what: 'the window left', pause: () => page.evaluate(() => window.dispatchEvent(new Event('blur'))),
     go_on: () => press(page, 'p')},
  ];
  for (const way of leaving) {
    await pauses_and_goes_on(page, way);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

// Pauses the game `way.pause()`, checks that its frames and sound stop and
// that a key pressed meanwhile does not reach it, then lets it go on
// (`way.go_on()`) at no more than its pace.
async function pauses_and_goes_on(page, way) {
  await way.pause();
  await paused_shown(page, true);
  const stopped_at = await pictures(page);
  await pause(600);
  assert.equal(await pictures(page), stopped_at, `${way.what}: the game ran on while paused`);
  assert.equal(await sound_reaching(page, 'suspended'), 'suspended', `${way.what}: the sound played on while paused`);
  await press(page, 'ArrowLeft');
  await way.go_on();
  await paused_shown(page, false);
  const from = await pictures(page);
  await frames(page, 10);
  const pace = await pace_since(page, from);
  assert.ok(pace <= ceiling_fps * 1.05, `${way.what}: the game went on at ${pace.toFixed(1)} frames/s`);
  assert.equal(await sound_reaching(page, 'running'), 'running', `${way.what}: the sound did not go on`);
}

test('Mute (and M) and the volume set the sound\'s level and are kept for the next visit', test_timeout,
     async () => {
  const context = await live.browser.createBrowserContext();
  const level = (page) => page.evaluate(() => window.sparkblade_probe.outputs.at(-1)?.deref()?.gain.value);
  let {page, errors} = await open_page(context, live.address);
  await page.waitForFunction(() => window.sparkblade_probe.outputs.length > 0, {timeout: 20000});
  assert.equal(await level(page), 1);
  const steps = [
    {what: 'Mute', act: () => page.click('#mute'), muted: 'true', level: 0},
    {what: 'M', act: () => press(page, 'm'), muted: 'false', level: 1},
    {what: 'the volume at 40', act: () => page.evaluate(() => {
      const volume = document.getElementById('volume');
      volume.value = '40';
      volume.dispatchEvent(new Event('input'));
    }), muted: 'false', level: 0.4},
    {what: 'M', act: () => press(page, 'm'), muted: 'true', level: 0},
  ];
  for (const step of steps) {
    await step.act();
    await page.waitForFunction((want) => document.getElementById('mute').getAttribute('aria-pressed') === want,
                               {timeout: 5000}, step.muted);
    assert.ok(Math.abs(await level(page) - step.level) < 1e-6, `${step.what}: the level is ${await level(page)}`);
  }
  assert.deepEqual(errors, []);
  await page.close();
  // The next visit starts muted, at 40.
  ({page, errors} = await open_page(context, live.address));
  await page.waitForFunction(() => window.sparkblade_probe.outputs.length > 0, {timeout: 20000});
  assert.equal(await pressed(page, '#mute'), 'true');
  assert.equal(await page.$eval('#volume', (volume) => volume.value), '40');
  assert.equal(await level(page), 0);
  await press(page, 'm');
  await page.waitForFunction(() => document.getElementById('mute').getAttribute('aria-pressed') === 'false',
                             {timeout: 5000});
  assert.ok(Math.abs(await level(page) - 0.4) < 1e-6);
  assert.deepEqual(errors, []);
  await context.close();
});

// The pad's moves for the scripted super jump: the south button jumps, the
// stick (pushed all the way, let go to a tenth) crouches, the d-pad runs.
function pad_move(move, way) {
  const down = way === 'down';
  if (move === 'down') {
    return {type: 'pad', axis: 1, value: down ? 1 : 0.1};
  }
  return {type: 'pad', button: {jump: 0, right: 15}[move], pressed: down};
}

test('a pad plays the menus and the scene as the keys it stands for', {timeout: 120000}, async () => {
  const {page, errors} = await open_game();
  await page.evaluate(() => window.sparkblade_probe.plug_pad());
  const tap = async (button) => {
    await page.evaluate((button) => {
      window.sparkblade_probe.pad.buttons[button] = {pressed: true, touched: true, value: 1};
    }, button);
    await pause(150);
    await page.evaluate((button) => {
      window.sparkblade_probe.pad.buttons[button] = {pressed: false, touched: false, value: 0};
    }, button);
  };
  // D-pad down and Start: the options screen; Back: the menu again.
  await picture_after(page, () => tap(13));
  await picture_after(page, () => tap(9));
  assert_same_picture(await differences_from(page, 'options.png'), 'the screen after d-pad down and Start');
  await picture_after(page, () => tap(8));
  assert_same_picture(await differences_from(page, 'title.png'), 'the menu after Back');
  // A stick pushed less than half its travel moves nothing.
  await page.evaluate(() => {
    window.sparkblade_probe.pad.axes[1] = 0.45;
  });
  await pause(300);
  await page.evaluate(() => {
    window.sparkblade_probe.pad.axes[1] = 0;
  });
  await picture_after(page, () => tap(9));
  const from_options = await differences_from(page, 'options.png');
  assert.ok(Math.max(...from_options) > 64, 'Start went to the options: the stick moved the menu at 45 %');
  await frames(page, 25);
  await keep_picture(page);
  const last = await page.evaluate((steps) => window.sparkblade_probe.schedule(steps), super_jump_onto_ledge(pad_move));
  await page.waitForFunction((until) => window.sparkblade_probe.pictures.length >= until,
                             {timeout: 60000}, last + landing_frames);
  assert_on_ledge(await changed_box(page));
  assert.deepEqual(errors, []);
  await page.close();
});
