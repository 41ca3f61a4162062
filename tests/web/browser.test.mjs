// The game's site in headless Chromium, served on 127.0.0.1: what a player
// at a keyboard sees, hears and can do in a browser, held to what the desktop
// game does. Needs SPARKBLADE_SITE (the built site folder) and
// SPARKBLADE_DESKTOP_LEVELS (the desktop mixer's figures from desktop_levels);
// scripts/web-check sets both.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {assert_on_ledge, assert_same_picture, ceiling_fps, changed_box, differences_from, frames, keep_picture,
        key_codes, landing_frames, open_game as open_page, pace_since, pause, picture_after, play_on_frames,
        press, site_in_browser, startup_limit_ms, super_jump_onto_ledge} from './harness.mjs';

const desktop_levels = JSON.parse(process.env.SPARKBLADE_DESKTOP_LEVELS || 'null');

// Bounds loose enough for a busy two-core machine. How fast the scene runs
// is measured by the bench (bench/README.md); here a scene slower than this
// is one that hardly runs, and one faster than the game's own pace runs two
// games at once.
const slowest_scene_fps = 5;
const fastest_scene_fps = ceiling_fps * 1.05;
// A page the options screen froze would stall for the whole 2 s it is watched.
const longest_stall_ms = 1000;
const level_tolerance_db = 1;
// A tune's level over its opening, from the blocks its player queued.
const opening_level = (tune) => 10 * Math.log10(tune.queued.opening_energy / (2 * tune.queued.opening_frames));
// A frozen page fails its test instead of hanging the run.
const test_timeout = {timeout: 60000};

const figures = {};

// What a player downloads: the big files as the server sends them to a
// browser that takes Brotli, the rest as they are.
function download_figures() {
  let sent = 0;
  for (const file of fs.readdirSync(live.site)) {
    if (file.endsWith('.gz') || file.endsWith('.br')) {
      continue;
    }
    const compressed = path.join(live.site, file + '.br');
    sent += fs.statSync(fs.existsSync(compressed) ? compressed : path.join(live.site, file)).size;
  }
  figures.download_kib_brotli = Math.round(sent / 1024);
  figures.wasm_kib = Math.round(fs.statSync(path.join(live.site, 'sparkblade.wasm')).size / 1024);
}

const live = site_in_browser({
  and_then: () => {
    download_figures();
    if (Object.keys(figures).length > 0) {
      console.log('browser figures: ' + JSON.stringify(figures));
    }
  },
});

const open_game = (options) => open_page(live.browser, live.address, options);

test('the title screen is the desktop game\'s picture', test_timeout, async () => {
  const started = Date.now();
  const {page, errors} = await open_game();
  figures.first_picture_ms = Math.round(await page.evaluate(() => window.sparkblade_probe.pictures[0]));
  figures.wall_to_first_picture_ms = Date.now() - started;
  const differences = await differences_from(page, 'title.png');
  figures.title_differences_rgb = differences;
  assert_same_picture(differences, 'the title screen');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a held key moves the menu once, and the options screen stays responsive', test_timeout, async () => {
  const {page, errors} = await open_game();
  // Held for a while, the browser repeats the key press.
  await page.keyboard.down('ArrowDown');
  for (let repeat = 0; repeat < 6; ++repeat) {
    await pause(50);
    await page.keyboard.down('ArrowDown');
  }
  await page.keyboard.up('ArrowDown');
  await pause(300);
  await picture_after(page, () => press(page, 'Enter'));
  assert_same_picture(await differences_from(page, 'options.png'), 'the screen after Down, Enter');

  // The options screen polls without pause; the page must still run.
  const stall = await page.evaluate(() => new Promise((resolve) => {
    let last = performance.now();
    let longest = 0;
    const timer = setInterval(() => {
      const now = performance.now();
      longest = Math.max(longest, now - last);
      last = now;
    }, 10);
    setTimeout(() => {
      clearInterval(timer);
      resolve(longest);
    }, 2000);
  }));
  assert.ok(stall < longest_stall_ms, `the page stalled for ${Math.round(stall)} ms on the options screen`);

  await picture_after(page, () => press(page, 'Escape'));
  assert_same_picture(await differences_from(page, 'title.png'), 'the menu after leaving the options');
  assert.deepEqual(errors, []);
  await page.close();
});

test('both tunes and an effect play at the desktop\'s levels, and the scene never outruns its pace', test_timeout, async () => {
  assert.ok(desktop_levels, 'SPARKBLADE_DESKTOP_LEVELS holds no desktop figures');
  const {page, errors} = await open_game();
  await pause(3800);
  await press(page, 'Enter');
  await pause(800);

  const metrics_before = await page.metrics();
  const pictures_before = await page.evaluate(() => window.sparkblade_probe.pictures.length);
  const window_ms = 3000;
  await pause(window_ms);
  const metrics_after = await page.metrics();
  const pictures_after = await page.evaluate(() => window.sparkblade_probe.pictures.length);
  const frames = pictures_after - pictures_before;
  const fps = await pace_since(page, pictures_before);
  figures.scene_fps = Number(fps.toFixed(1));
  figures.main_thread_ms_per_frame =
    Number((1000 * (metrics_after.TaskDuration - metrics_before.TaskDuration) / frames).toFixed(2));
  assert.ok(fps >= slowest_scene_fps && fps <= fastest_scene_fps, `the scene ran at ${fps.toFixed(1)} frames/s`);

  const taps = await page.evaluate(() => window.sparkblade_probe.taps);
  // The tunes come in blocks through a stage of their own, one per play.
  const tunes = taps.filter((tap) => tap.seconds === null);
  const gongs = taps.filter((tap) => Math.abs(tap.seconds - 2.6) < 0.05);
  assert.equal(tunes.length, 2, 'the menu\'s tune and the scene\'s tune, each started once');
  assert.equal(gongs.length, 1, 'the scene\'s gong, once');
  assert.ok(gongs[0].first_sound >= 0, 'the gong never reached the speakers');
  const heard = {
    'music/diplomatic-intro.mod': opening_level(tunes[0]),
    'music/obsessio.mod': opening_level(tunes[1]),
    'sounds/gong.wav': 10 * Math.log10(gongs[0].queued.energy / 2 / gongs[0].rate),
  };
  figures.levels_db = Object.fromEntries(Object.entries(heard).map(
    ([sound, db]) => [sound, {browser: Number(db.toFixed(2)), desktop: desktop_levels[sound]}]));
  for (const [sound, db] of Object.entries(heard)) {
    assert.ok(Math.abs(db - desktop_levels[sound]) <= level_tolerance_db,
              `${sound} at ${db.toFixed(2)} dB in the browser, ${desktop_levels[sound]} dB on the desktop`);
  }
  for (const tune of tunes) {
    assert.ok(tune.opening_frames >= 3 * tune.rate - 4096, 'a tune stopped within its first seconds');
    assert.equal(tune.queued.overlaps, 0, 'a block of a tune began before the one before it ended');
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('a scripted super jump lands the hero on the ledge', test_timeout, async () => {
  const {page, errors} = await open_game();
  await picture_after(page, () => press(page, 'Enter'));
  await frames(page, 25);
  await keep_picture(page);

  const key = (move, way) => ({type: `key${way}`, key_code: key_codes[move]});
  await play_on_frames(page, super_jump_onto_ledge(key), landing_frames);

  assert_on_ledge(await changed_box(page));
  assert.deepEqual(errors, []);
  await page.close();
});

// One play from the menu to its end: the menu's tune, the scene's pace and
// tune, then Escape to the menu and Escape to end the game. `menu_from` is
// the number of sound taps made before the play began. Returns the pace and
// the two tunes' levels over their first seconds.
async function play_once(page, menu_from) {
  const tunes_from = (from) => page.evaluate(
    (from) => window.sparkblade_probe.taps.slice(from).filter((tap) => tap.seconds === null), from);
  const opening_heard = (from) => page.waitForFunction(
    (from) => window.sparkblade_probe.taps.slice(from).some(
      (tap) => tap.seconds === null && tap.opening_frames >= 3 * tap.rate - 4096),
    {timeout: 15000}, from);

  await opening_heard(menu_from);
  const [menu_tune] = await tunes_from(menu_from);

  const scene_from = await page.evaluate(() => window.sparkblade_probe.taps.length);
  await press(page, 'Enter');
  await pause(800);
  const pictures_before = await page.evaluate(() => window.sparkblade_probe.pictures.length);
  const window_ms = 3000;
  await pause(window_ms);
  const scene_fps = await pace_since(page, pictures_before);
  await opening_heard(scene_from);
  const [scene_tune] = await tunes_from(scene_from);

  await press(page, 'Escape');
  await pause(400);
  await press(page, 'Escape');
  await page.waitForFunction(() => window.game_exit_status !== undefined, {timeout: 5000});
  assert.equal(await page.evaluate(() => window.game_exit_status), 0);
  assert.match(await page.$eval('#status', (line) => line.textContent), /The game has ended/);
  assert.ok(await page.$eval('#again', (button) => !button.hidden && button.textContent === 'Play again'),
            'no Play again button once the game has ended');
  return {
    fps: scene_fps,
    menu_db: opening_level(menu_tune),
    scene_db: opening_level(scene_tune),
  };
}

// Waits for the next play's first picture; `pictures` were drawn before.
async function next_play_starts(page, play, pictures) {
  await page.waitForFunction((play) => window.game_plays === play && window.game_exit_status === undefined,
                             {timeout: 5000}, play);
  await page.waitForFunction((pictures) => window.sparkblade_probe.pictures.length > pictures,
                             {timeout: startup_limit_ms}, pictures);
  await pause(300);
}

test('Escape on the menu ends the game; Play again, or Return, starts it afresh, as loud and no faster',
     {timeout: 180000}, async () => {
  const {page, errors} = await open_game();
  const made = () => page.evaluate(() => [window.sparkblade_probe.taps.length,
                                          window.sparkblade_probe.pictures.length]);
  const plays = [await play_once(page, 0)];

  let [taps, pictures] = await made();
  await page.click('#again');
  await next_play_starts(page, 2, pictures);
  assert_same_picture(await differences_from(page, 'title.png'), 'the menu of the second play');
  plays.push(await play_once(page, taps));

  [taps, pictures] = await made();
  await press(page, 'Enter');
  await next_play_starts(page, 3, pictures);
  plays.push(await play_once(page, taps));
  figures.plays = plays.map((play) => Object.fromEntries(
    Object.entries(play).map(([name, value]) => [name, Number(value.toFixed(2))])));

  for (const [i, play] of plays.entries()) {
    assert.ok(play.fps >= slowest_scene_fps && play.fps <= fastest_scene_fps,
              `play ${i + 1}: the scene ran at ${play.fps.toFixed(1)} frames/s`);
    for (const tune of ['menu_db', 'scene_db']) {
      assert.ok(Math.abs(play[tune] - plays[0][tune]) <= 0.1,
                `play ${i + 1}: ${tune} ${play[tune].toFixed(2)}, the first play's ${plays[0][tune].toFixed(2)}`);
    }
  }
  if (desktop_levels) {
    assert.ok(Math.abs(plays[0].scene_db - desktop_levels['music/obsessio.mod']) <= level_tolerance_db);
  }

  // The ended games are let go: nothing of them stays in memory.
  const session = await page.createCDPSession();
  await session.send('HeapProfiler.collectGarbage');
  const kept = await page.evaluate(() => window.sparkblade_probe.games.map((game) => game.deref() !== undefined));
  assert.deepEqual(kept, [false, false, true], 'which of the three games are still in memory');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a missing picture stops the start with the desktop\'s message on the page', test_timeout, async () => {
  const picture = 'images/left/jump6.png';
  const {page, errors} = await open_game({hash: '#missing=' + picture, wait: false});
  await page.waitForFunction(() => window.game_exit_status !== undefined, {timeout: startup_limit_ms});
  assert.equal(await page.evaluate(() => window.game_exit_status), 1);
  assert.equal(await page.$eval('#status', (line) => line.textContent),
               `Error: Can't load ${picture}:\nCouldn't open ${picture}`);
  assert.deepEqual(errors, []);
  await page.close();
});
