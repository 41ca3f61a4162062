// What the browser tests and the browser bench share: the site served on
// 127.0.0.1 as web/serve.mjs serves it (with the desktop game's screenshots
// under /reference/), a headless Chromium that may play sound without a key
// press, and the ways a test opens, plays and looks at the game's page.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {createRequire} from 'node:module';
import {after, before} from 'node:test';
import {fileURLToPath} from 'node:url';

import {send_file, site_handler} from '../../web/serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
// puppeteer-core is installed with the web platform's lockfile (web/).
const puppeteer = createRequire(path.join(root, 'web/package.json'))('puppeteer-core');
const probe_script = fs.readFileSync(path.join(here, 'probe.js'), 'utf8');

// Bounds loose enough for a busy two-core machine.
export const startup_limit_ms = 20000;

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Serves `site` on a free port of 127.0.0.1; resolves to the server and the
// page's address.
export async function serve_site(site) {
  const serve = site_handler(site);
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (url.pathname.startsWith('/reference/')) {
      const file = path.join(root, 'docs/screens', path.basename(url.pathname));
      if (fs.existsSync(file)) {
        send_file(request, response, file).catch(() => response.destroy());
        return;
      }
    }
    serve(request, response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {server, address: `http://127.0.0.1:${server.address().port}/`};
}

// A suite's site and browser: before its tests, serves the built site
// (SPARKBLADE_SITE) and starts the browser; after them, closes both, then
// runs `and_then`. The returned object has `site`, and from the start of the
// tests on `browser` and `address`.
export function site_in_browser({and_then = () => {}} = {}) {
  const live = {site: process.env.SPARKBLADE_SITE, server: null, browser: null, address: null};
  before(async () => {
    assert.ok(live.site && fs.existsSync(path.join(live.site, 'index.html')), 'SPARKBLADE_SITE names no built site');
    ({server: live.server, address: live.address} = await serve_site(live.site));
    live.browser = await launch_browser();
  });
  after(async () => {
    await live.browser?.close();
    live.server?.close();
    and_then();
  });
  return live;
}

// The browsers started here and their profiles, taken away on every way out
// of the process: a normal end, an uncaught error, or a signal.
const browsers_alive = new Set();

// The processes started with `profile` as their profile (a browser still
// being started is found too).
export function processes_of(profile) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) {
      continue;
    }
    try {
      if (fs.readFileSync(`/proc/${entry}/cmdline`, 'latin1').includes(`--user-data-dir=${profile}`)) {
        found.push(Number(entry));
      }
    } catch {
      // Gone meanwhile.
    }
  }
  return found;
}

// Kills a browser's whole process group (its renderers with it) and removes
// its profile; synchronous, so that it also runs as the process exits.
function take_away(alive) {
  browsers_alive.delete(alive);
  for (const pid of new Set([alive.pid, ...processes_of(alive.profile)].filter(Boolean))) {
    for (const target of [-pid, pid]) {
      try {
        process.kill(target, 'SIGKILL');
      } catch {
        // Already gone, or not a group of its own.
      }
    }
  }
  fs.rmSync(alive.profile, {recursive: true, force: true, maxRetries: 10, retryDelay: 50});
}

// The profiles of the browsers started and not yet taken away.
export function live_profiles() {
  return [...browsers_alive].map((alive) => alive.profile);
}

function take_all_away() {
  for (const alive of [...browsers_alive]) {
    take_away(alive);
  }
}

// A signal takes the browsers away, then ends the process as the signal
// would have.
function end_on(signal) {
  process.once(signal, () => {
    take_all_away();
    process.kill(process.pid, signal);
  });
}
process.on('exit', take_all_away);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  end_on(signal);
}

// Starts Debian's Chromium headless, with a fresh profile and none of its
// background connections; screenshots in plain sRGB; `extra_args` added to
// its command line. Closing the browser removes the profile; should the
// process end first, its end does.
export async function launch_browser(extra_args = []) {
  const alive = {profile: fs.mkdtempSync(path.join(os.tmpdir(), 'sparkblade-chromium-')), pid: null};
  browsers_alive.add(alive);
  let browser;
  try {
    browser = await puppeteer.launch({
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      headless: true,
      userDataDir: alive.profile,
      handleSIGINT: false, handleSIGTERM: false, handleSIGHUP: false,
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
             '--disable-background-networking', '--disable-component-update', '--disable-sync',
             '--autoplay-policy=no-user-gesture-required', '--force-color-profile=srgb', ...extra_args],
    });
  } catch (error) {
    take_away(alive);
    throw error;
  }
  alive.pid = browser.process()?.pid ?? null;
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try {
      await close();
    } finally {
      take_away(alive);
    }
  };
  return browser;
}

// Opens the game's page with the probe in place, at `viewport` (puppeteer's
// viewport: width, height, deviceScaleFactor, hasTouch, isMobile), and waits
// for the first picture (`before`, a function, runs in the page before its
// own scripts); `errors` collects every console error and uncaught
// exception the page reports.
export async function open_game(browser, address, {hash = '', viewport = null, wait = true, before = null} = {}) {
  const page = await browser.newPage();
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') {
      errors.push(message.text());
    }
  });
  page.on('pageerror', (error) => errors.push(error.message));
  if (viewport) {
    await page.setViewport(viewport);
  }
  await page.evaluateOnNewDocument(probe_script);
  if (before) {
    await page.evaluateOnNewDocument(before);
  }
  await page.goto(address + hash);
  if (wait) {
    await page.waitForFunction(() => window.sparkblade_probe.pictures.length > 0, {timeout: startup_limit_ms});
    await pause(300);
  }
  return {page, errors};
}

// Waits until the game has started at least `count` more pictures (in the
// scene, a picture is a frame). On a busy machine the game may have run a
// few frames more by the time the test hears of it, so a move that must
// land on an exact frame is played with `play_on_frames`.
export async function frames(page, count) {
  const now = await page.evaluate(() => window.sparkblade_probe.pictures.length);
  await page.waitForFunction((until) => window.sparkblade_probe.pictures.length >= until,
                             {timeout: 30000 + 200 * count}, now + count);
}

// Plays `steps` on exact frames (the probe's `schedule`) and waits until the
// last step's picture and `then` more have started: a scripted move lands
// where it does on an idle machine, whatever the machine is doing.
export async function play_on_frames(page, steps, then = 0) {
  const last = await page.evaluate((planned) => window.sparkblade_probe.schedule(planned), steps);
  const count = steps.reduce((sum, step) => sum + step.after, 0) + then;
  await page.waitForFunction((until) => window.sparkblade_probe.pictures.length >= until,
                             {timeout: 30000 + 200 * count}, last + then);
}

// The browser's numbers for the keys a script presses.
export const key_codes = {right: 39, down: 40, jump: 88};

// From where the scene starts, out of the floor and onto the ledge with a
// super jump: steps for `play_on_frames`, each event made by
// `event(move, 'down'|'up')` for the move 'jump', 'down' or 'right'; the
// hero has landed 44 pictures after the last step.
export function super_jump_onto_ledge(event) {
  return [
    {after: 0, events: [event('jump', 'down')]},   // out of the floor, onto it
    {after: 22, events: [event('jump', 'up')]},
    {after: 13, events: [event('down', 'down')]},  // crouch long enough for a super jump
    {after: 31, events: [event('jump', 'down'), event('right', 'down')]},
    {after: 1, events: [event('down', 'up')]},
    {after: 33, events: [event('jump', 'up')]},
    {after: 14, events: [event('right', 'up')]},
  ];
}
export const landing_frames = 44;

// Does `action` and waits for the picture it brings (a menu or a screen
// draws only when something happens).
export async function picture_after(page, action) {
  const now = await page.evaluate(() => window.sparkblade_probe.pictures.length);
  await action();
  await page.waitForFunction((until) => window.sparkblade_probe.pictures.length >= until,
                             {timeout: 30000}, now + 1);
}

// The fastest pace the scene can keep: one frame in at least 22 ms.
export const ceiling_fps = 1000 / 22;

// The pace of the pictures the game started from picture `first` on, by the
// page's own clock at each picture's start: the test's own messages may come
// late on a busy machine, so a window timed by the test would count frames
// from more time than it believes.
export async function pace_since(page, first) {
  return page.evaluate((from) => {
    const started = window.sparkblade_probe.pictures.slice(from);
    return (started.length - 1) / ((started.at(-1) - started[0]) / 1000);
  }, first);
}

export async function press(page, key, hold_ms = 40) {
  await page.keyboard.down(key);
  await pause(hold_ms);
  await page.keyboard.up(key);
}

// The largest difference per colour channel between the game's canvas and
// one of the desktop game's screenshots.
export async function differences_from(page, screenshot) {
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
export function assert_same_picture(largest, what) {
  assert.ok(largest[0] < 8 && largest[1] < 4 && largest[2] < 8,
            `${what} differs from the desktop's by ${largest.join('/')} in red/green/blue`);
}

// The level's ledge: the top of the row of blocks at the column's foot,
// which a super jump from the floor reaches over the column.
export const ledge = {top: 12 * 32, left: 3 * 32, right: 8 * 32};

// Keeps the game's picture as it stands, to compare later ones with.
export async function keep_picture(page) {
  await page.evaluate(() => window.sparkblade_probe.keep_picture());
}

// The box of the pixels that differ from the kept picture right of x =
// `from_x` (64: where the hero is not at the scene's start).
export async function changed_box(page, from_x = 64) {
  return page.evaluate((x) => window.sparkblade_probe.changed_box(x), from_x);
}

// Where the hero landed must be the ledge.
export function assert_on_ledge(hero) {
  assert.ok(hero.right >= 0, 'the hero never left the start');
  assert.ok(hero.left >= ledge.left - 16 && hero.right <= ledge.right + 16,
            `the hero stands between x = ${hero.left} and ${hero.right}, not over the ledge`);
  assert.ok(Math.abs(hero.bottom - ledge.top) <= 12, `the hero's feet are at y = ${hero.bottom}`);
}

// The element the page shows the picture in (the game's canvas, or the
// smoothly scaled copy) and its box in CSS pixels.
export async function shown_picture(page) {
  return page.evaluate(() => {
    const display = document.getElementById('display');
    const element = display.hidden ? document.getElementById('screen') : display;
    const box = element.getBoundingClientRect();
    return {id: element.id, left: box.left, top: box.top, width: box.width, height: box.height};
  });
}
