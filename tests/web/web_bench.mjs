// Figures for the game's page in headless Chromium, served on 127.0.0.1:
// page load to the first picture, the scene's frame pace and the main
// thread's time per frame, over several fresh loads; and the download size.
// Usage: node web_bench.mjs SITE_DIR [RUNS]   (scripts/web-bench runs it)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {launch_browser, serve_site} from './harness.mjs';

const site = path.resolve(process.argv[2]);
const runs = Number(process.argv[3] || 5);
const scene_seconds = 5;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Marks when the game starts each picture: every one begins by clearing the
// whole canvas.
function picture_marks() {
  window.pictures = [];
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


const first_picture = [];
const pace = [];
const main_thread = [];
const worst_frame = [];
for (let run = 0; run < runs; ++run) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(picture_marks);
  await page.goto(address);
  await page.waitForFunction(() => window.pictures.length > 0, {timeout: 30000});
  first_picture.push(await page.evaluate(() => window.pictures[0]));
  await pause(500);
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
  await page.close();
}
await browser.close();
server.close();

let gzip_bytes = 0;
let bytes = 0;
for (const file of fs.readdirSync(site)) {
  const data = fs.readFileSync(path.join(site, file));
  bytes += data.length;
  gzip_bytes += zlib.gzipSync(data, {level: 9}).length;
}

console.log(`runs: ${runs}, median (min to max)`);
console.log(`page load to the first picture: ${spread(first_picture, 0)} ms`);
console.log(`scene frame pace: ${spread(pace, 1)} frames/s`);
console.log(`longest scene frame: ${spread(worst_frame, 1)} ms`);
console.log(`main-thread time per scene frame: ${spread(main_thread, 2)} ms`);
console.log(`download: ${Math.round(bytes / 1024)} KiB, ${Math.round(gzip_bytes / 1024)} KiB gzipped`);
