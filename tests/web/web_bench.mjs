// Figures for the game's page in headless Chromium, served on 127.0.0.1 by
// web/serve.mjs: page load to the title art in the loading box and to the
// first picture, the longest the page froze while starting, the scene's
// frame pace and the main thread's time per frame, over several fresh loads;
// the same loads on an emulated slow line (1.6 Mbit/s, 150 ms); the scene's
// pace in a 3840x2160 window (a smooth 4.5x picture) with the canvas's
// scaler and with WebGL's (drawn in software here); how long a fresh browser
// takes to make its first sound context; and the big files' sizes, raw,
// gzipped and in Brotli.
// Usage: node web_bench.mjs SITE_DIR [RUNS] [SLOW_RUNS] [LARGE_RUNS]   (scripts/web-bench runs it)
import fs from 'node:fs';
import path from 'node:path';

import {launch_browser, serve_site} from './harness.mjs';

const site = path.resolve(process.argv[2]);
const runs = Number(process.argv[3] || 5);
const slow_runs = Number(process.argv[4] || 3);
const large_runs = Number(process.argv[5] || 3);
// The slow line: 1.6 Mbit/s each way, 150 ms of latency.
const slow_line = {offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 1.6e6 / 8};
const scene_seconds = 5;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Marks when the game starts each picture: every one begins by clearing the
// whole canvas; and notes every long task (the page frozen 50 ms or more).
function picture_marks() {
  window.pictures = [];
  window.long_tasks = [];
  new PerformanceObserver((list) => {
    window.long_tasks.push(...list.getEntries().map((entry) => entry.duration));
  }).observe({type: 'longtask', buffered: true});
  const fill_rect = CanvasRenderingContext2D.prototype.fillRect;
  CanvasRenderingContext2D.prototype.fillRect = function(x, y, width, height) {
    if (x === 0 && y === 0 && width === this.canvas.width && height === this.canvas.height) {
      window.pictures.push(performance.now());
    }
    return fill_rect.call(this, x, y, width, height);
  };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function spread(values, digits) {
  const show = (value) => value.toFixed(digits);
  return `${show(median(values))} (${show(Math.min(...values))} to ${show(Math.max(...values))})`;
}

const {server, address} = await serve_site(site);
const browser = await launch_browser();


// Makes the browser's WebGL, drawn in software, pass for a graphics card's
// (the page takes WebGL only there), to measure the shader here.
function as_if_on_a_gpu() {
  const get_parameter = WebGLRenderingContext.prototype.getParameter;
  WebGLRenderingContext.prototype.getParameter = function(name) {
    const names = this.getExtension('WEBGL_debug_renderer_info');
    return names && name === names.UNMASKED_RENDERER_WEBGL ? 'a graphics card' : get_parameter.call(this, name);
  };
}

// When the title art came, and the longest freeze from the load to a second
// after the first picture.
async function start_figures(page) {
  await pause(1000);
  return page.evaluate(() => ({
    art: performance.getEntriesByType('resource').find((entry) => entry.name.endsWith('/title.png'))?.responseEnd,
    longest_freeze: Math.max(0, ...window.long_tasks),
  }));
}

const first_picture = [];
const art_shown = [];
const longest_freeze = [];
const pace = [];
const main_thread = [];
const worst_frame = [];
for (let run = 0; run < runs; ++run) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.evaluateOnNewDocument(picture_marks);
  await page.goto(address);
  await page.waitForFunction(() => window.pictures.length > 0, {timeout: 30000});
  first_picture.push(await page.evaluate(() => window.pictures[0]));
  const start = await start_figures(page);
  art_shown.push(start.art);
  longest_freeze.push(start.longest_freeze);
  await page.keyboard.press('Enter');
  await pause(1000);
  const before = await page.metrics();
  const from = await page.evaluate(() => window.pictures.length);
  await pause(scene_seconds * 1000);
  const after = await page.metrics();
  const marks = await page.evaluate((from) => window.pictures.slice(from), from);
  const frames = marks.length;
  pace.push(frames / scene_seconds);
  main_thread.push(1000 * (after.TaskDuration - before.TaskDuration) / frames);
  let worst = 0;
  for (let i = 1; i < marks.length; ++i) {
    worst = Math.max(worst, marks[i] - marks[i - 1]);
  }
  worst_frame.push(worst);
  await context.close();
}

// Each slow load in a fresh context, so that nothing comes from a cache.
const slow_first_picture = [];
const slow_art_shown = [];
const slow_longest_freeze = [];
for (let run = 0; run < slow_runs; ++run) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', slow_line);
  await page.evaluateOnNewDocument(picture_marks);
  await page.goto(address);
  await page.waitForFunction(() => window.pictures.length > 0, {timeout: 60000});
  slow_first_picture.push(await page.evaluate(() => window.pictures[0]));
  const start = await start_figures(page);
  slow_art_shown.push(start.art);
  slow_longest_freeze.push(start.longest_freeze);
  await context.close();
}

// How long a fresh browser takes to make its first sound context, which
// would hold the page that long: with the browser's sound service in a
// process of its own (as it runs), the time is mostly that process starting;
// with the service in the browser's own process, what is left (finding no
// sound device here included).
async function first_sound_context(extra_args) {
  const fresh = await launch_browser(extra_args);
  try {
    const page = await fresh.newPage();
    await page.goto(address + 'licences.html');
    return await page.evaluate(() => {
      const from = performance.now();
      const context = new AudioContext();
      const took = performance.now() - from;
      context.close();
      return took;
    });
  } finally {
    await fresh.close();
  }
}
const sound_context = {service: [], in_browser: []};
for (let run = 0; run < runs; ++run) {
  sound_context.service.push(await first_sound_context([]));
  sound_context.in_browser.push(await first_sound_context(['--disable-features=AudioServiceOutOfProcess']));
}

// The scene's pace in a 3840x2160 window, its picture scaled smoothly 4.5x.
const large_pace = {webgl: [], canvas: []};
for (let run = 0; run < large_runs; ++run) {
  for (const scaler of Object.keys(large_pace)) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({width: 3840, height: 2160, deviceScaleFactor: 1});
    await page.evaluateOnNewDocument(picture_marks);
    if (scaler === 'webgl') {
      await page.evaluateOnNewDocument(as_if_on_a_gpu);
    }
    await page.goto(address);
    await page.waitForFunction(() => window.pictures.length > 0, {timeout: 30000});
    await pause(500);
    await page.keyboard.press('Enter');
    await pause(1000);
    const from = await page.evaluate(() => window.pictures.length);
    await pause(scene_seconds * 1000);
    const marks = await page.evaluate((from) => window.pictures.slice(from), from);
    large_pace[scaler].push((marks.length - 1) / ((marks.at(-1) - marks[0]) / 1000));
    await context.close();
  }
}
await browser.close();
server.close();

const kib = (bytes) => Math.round(bytes / 1024);
const sizes = [];
const totals = {raw: 0, gzip: 0, brotli: 0};
for (const file of fs.readdirSync(site).sort()) {
  if (file.endsWith('.gz') || file.endsWith('.br') || !fs.statSync(path.join(site, file)).isFile()) {
    continue;
  }
  const raw = fs.statSync(path.join(site, file)).size;
  const packed = (suffix) => fs.existsSync(path.join(site, file + suffix))
    ? fs.statSync(path.join(site, file + suffix)).size : raw;
  const [gzip, brotli] = [packed('.gz'), packed('.br')];
  totals.raw += raw;
  totals.gzip += gzip;
  totals.brotli += brotli;
  sizes.push(`${file} ${kib(raw)}/${kib(gzip)}/${kib(brotli)}`);
}

console.log(`runs: ${runs}, median (min to max)`);
console.log(`page load to the title art: ${spread(art_shown, 0)} ms`);
console.log(`page load to the first picture: ${spread(first_picture, 0)} ms`);
console.log(`longest freeze while starting: ${spread(longest_freeze, 0)} ms`);
console.log(`scene frame pace: ${spread(pace, 1)} frames/s`);
console.log(`longest scene frame: ${spread(worst_frame, 1)} ms`);
console.log(`main-thread time per scene frame: ${spread(main_thread, 2)} ms`);
console.log(`slow line (1.6 Mbit/s, 150 ms), ${slow_runs} runs: page load to the title art ` +
            `${spread(slow_art_shown, 0)} ms, to the first picture ${spread(slow_first_picture, 0)} ms, ` +
            `longest freeze ${spread(slow_longest_freeze, 0)} ms`);
console.log(`a fresh browser's first sound context: ${spread(sound_context.service, 0)} ms, ` +
            `${spread(sound_context.in_browser, 0)} ms with the sound service in the browser's process`);
console.log(`3840x2160 (smooth 4.5x), ${large_runs} runs: scene pace with the canvas ${spread(large_pace.canvas, 1)}, ` +
            `with WebGL in software ${spread(large_pace.webgl, 1)} frames/s`);
console.log(`download, KiB raw/gzip/Brotli: ${kib(totals.raw)}/${kib(totals.gzip)}/${kib(totals.brotli)} ` +
            `(${sizes.join(', ')})`);
