// The game's site in headless Chromium, served on 127.0.0.1: what a player
// sees, hears and can do in a browser, held to what the desktop game does.
// Needs SPARKBLADE_SITE (the built site folder) and SPARKBLADE_DESKTOP_LEVELS
// (the desktop mixer's figures from desktop_levels); scripts/web-check sets both.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';

import {launch_browser, serve_site} from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = process.env.SPARKBLADE_SITE;
const desktop_levels = JSON.parse(process.env.SPARKBLADE_DESKTOP_LEVELS || 'null');
const probe_script = fs.readFileSync(path.join(here, 'probe.js'), 'utf8');

// Bounds loose enough for a busy two-core machine.
const startup_limit_ms = 15000;
const slowest_scene_fps = 40;
const longest_stall_ms = 250;
const level_tolerance_db = 1;
// A frozen page fails its test instead of hanging the run.
const test_timeout = {timeout: 60000};

let server;
let browser;
let address;
const figures = {};

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

before(async () => {
  assert.ok(site && fs.existsSync(path.join(site, 'index.html')), 'SPARKBLADE_SITE names no built site');
  ({server, address} = await serve_site(site));
  browser = await launch_browser();
});

// What a player downloads, gzipped as a web server would send it.
function download_figures() {
  let gzip_bytes = 0;
  for (const file of fs.readdirSync(site)) {
    gzip_bytes += zlib.gzipSync(fs.readFileSync(path.join(site, file)), {level: 9}).length;
  }
  figures.download_kib_gzip = Math.round(gzip_bytes / 1024);
  figures.wasm_kib = Math.round(fs.statSync(path.join(site, 'sparkblade.wasm')).size / 1024);
}

after(async () => {
  await browser?.close();
  server?.close();
  download_figures();
  if (Object.keys(figures).length > 0) {
    console.log('browser figures: ' + JSON.stringify(figures));
  }
});

// Opens the game's page with the probe in place; `errors` collects every
// console error and uncaught exception the page reports.
async function open_game(hash = '') {
  const page = await browser.newPage();
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') {
      errors.push(message.text());
    }
  });
  page.on('pageerror', (error) => errors.push(error.message));
  await page.evaluateOnNewDocument(probe_script);
  await page.goto(address + hash);
  await page.waitForFunction(() => window.sparkblade_probe.pictures.length > 0, {timeout: startup_limit_ms});
  await pause(300);
  return {page, errors};
}

async function press(page, key, hold_ms = 40) {
  await page.keyboard.down(key);
  await pause(hold_ms);
  await page.keyboard.up(key);
}

// The largest difference per colour channel between the canvas and one of
// the desktop game's screenshots.
async function differences_from(page, screenshot) {
  return page.evaluate(async (url) => {
    const image = new Image();
    image.src = url;
    await image.decode();
    const reference = new OffscreenCanvas(image.width, image.height).getContext('2d');
    reference.drawImage(image, 0, 0);
    const expected = reference.getImageData(0, 0, image.width, image.height).data;
    const canvas = document.getElementById('canvas');
    const shown = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    if (shown.length !== expected.length) {
      return [256, 256, 256];
    }
    const largest = [0, 0, 0];
    for (let i = 0; i < shown.length; i += 4) {
      for (let c = 0; c < 3; ++c) {
        largest[c] = Math.max(largest[c], Math.abs(shown[i + c] - expected[i + c]));
      }
    }
    return largest;
  }, '/reference/' + screenshot);
}

// A 16-bit window keeps 5 bits of red and blue and 6 of green, so an 8-bit
// channel may be off by less than one step of those.
function assert_same_picture(largest, what) {
  assert.ok(largest[0] < 8 && largest[1] < 4 && largest[2] < 8,
            `${what} differs from the desktop's by ${largest.join('/')} in red/green/blue`);
}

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
  await press(page, 'Enter');
  await pause(400);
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
    }, 1000);
  }));
  assert.ok(stall < longest_stall_ms, `the page stalled for ${Math.round(stall)} ms on the options screen`);

  await press(page, 'Escape');
  await pause(400);
  assert_same_picture(await differences_from(page, 'title.png'), 'the menu after leaving the options');
  assert.deepEqual(errors, []);
  await page.close();
});

test('both tunes and an effect play at the desktop\'s levels, and the scene keeps its pace', test_timeout, async () => {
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
  const fps = frames / (window_ms / 1000);
  figures.scene_fps = Number(fps.toFixed(1));
  figures.main_thread_ms_per_frame =
    Number((1000 * (metrics_after.TaskDuration - metrics_before.TaskDuration) / frames).toFixed(2));
  assert.ok(fps >= slowest_scene_fps, `the scene ran at ${fps.toFixed(1)} frames/s`);

  const taps = await page.evaluate(() => window.sparkblade_probe.taps);
  // The tunes come in blocks through a stage of their own, one per play.
  const tunes = taps.filter((tap) => tap.seconds === null);
  const gongs = taps.filter((tap) => Math.abs(tap.seconds - 2.6) < 0.05);
  assert.equal(tunes.length, 2, 'the menu\'s tune and the scene\'s tune, each started once');
  assert.equal(gongs.length, 1, 'the scene\'s gong, once');
  const level = (energy, frames) => 10 * Math.log10(energy / (2 * frames));
  const heard = {
    'music/diplomatic-intro.mod': level(tunes[0].opening_energy, tunes[0].opening_frames),
    'music/obsessio.mod': level(tunes[1].opening_energy, tunes[1].opening_frames),
    'sounds/gong.wav': 10 * Math.log10(gongs[0].energy / 2 / gongs[0].rate),
  };
  figures.levels_db = Object.fromEntries(Object.entries(heard).map(
    ([sound, db]) => [sound, {browser: Number(db.toFixed(2)), desktop: desktop_levels[sound]}]));
  for (const [sound, db] of Object.entries(heard)) {
    assert.ok(Math.abs(db - desktop_levels[sound]) <= level_tolerance_db,
              `${sound} at ${db.toFixed(2)} dB in the browser, ${desktop_levels[sound]} dB on the desktop`);
  }
  for (const tune of tunes) {
    assert.ok(tune.opening_frames >= 3 * tune.rate - 4096, 'a tune stopped within its first seconds');
  }
  assert.deepEqual(errors, []);
  await page.close();
});

// The level's ledge: the top of the row of blocks at the column's foot,
// which a super jump from the floor reaches over the column.
const ledge_top = 12 * 32;
const ledge_left = 3 * 32;
const ledge_right = 8 * 32;

// Keeps the present picture in the page to compare later ones with.
async function keep_picture(page) {
  await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    window.kept_picture = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  });
}

// The box of the pixels that differ from the kept picture right of x = 64,
// where the hero is not at the scene's start.
async function changed_box(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const now = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const before = window.kept_picture;
    const box = {left: canvas.width, right: -1, top: canvas.height, bottom: -1};
    for (let y = 0; y < canvas.height; ++y) {
      for (let x = 64; x < canvas.width; ++x) {
        const i = 4 * (y * canvas.width + x);
        if (before[i] !== now[i] || before[i + 1] !== now[i + 1] || before[i + 2] !== now[i + 2]) {
          box.left = Math.min(box.left, x);
          box.right = Math.max(box.right, x);
          box.top = Math.min(box.top, y);
          box.bottom = Math.max(box.bottom, y);
        }
      }
    }
    return box;
  });
}

test('a scripted super jump lands the hero on the ledge', test_timeout, async () => {
  const {page, errors} = await open_game();
  await press(page, 'Enter');
  await pause(600);
  await keep_picture(page);

  await press(page, 'x', 500);                 // out of the floor, onto it
  await pause(300);
  await page.keyboard.down('ArrowDown');       // crouch long enough for a super jump
  await pause(700);
  await page.keyboard.down('x');
  await page.keyboard.down('ArrowRight');
  await pause(30);
  await page.keyboard.up('ArrowDown');
  await pause(750);
  await page.keyboard.up('x');
  await pause(320);
  await page.keyboard.up('ArrowRight');
  await pause(1000);

  const hero = await changed_box(page);
  assert.ok(hero.right >= 0, 'the hero never left the start');
  assert.ok(hero.left >= ledge_left - 16 && hero.right <= ledge_right + 16,
            `the hero stands between x = ${hero.left} and ${hero.right}, not over the ledge`);
  assert.ok(Math.abs(hero.bottom - ledge_top) <= 12, `the hero's feet are at y = ${hero.bottom}`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('Escape on the menu ends the game and the page says so', test_timeout, async () => {
  const {page, errors} = await open_game();
  await press(page, 'Escape');
  await page.waitForFunction(() => window.game_exit_status !== undefined, {timeout: 5000});
  assert.equal(await page.evaluate(() => window.game_exit_status), 0);
  assert.match(await page.$eval('#status', (line) => line.textContent), /The game has ended/);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a missing picture stops the start with the desktop\'s message on the page', test_timeout, async () => {
  const picture = 'images/left/jump6.png';
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.evaluateOnNewDocument(probe_script);
  await page.goto(address + '#missing=' + picture);
  await page.waitForFunction(() => window.game_exit_status !== undefined, {timeout: startup_limit_ms});
  assert.equal(await page.evaluate(() => window.game_exit_status), 1);
  assert.equal(await page.$eval('#status', (line) => line.textContent),
               `Error: Can't load ${picture}:\nCouldn't open ${picture}`);
  assert.deepEqual(errors, []);
  await page.close();
});
