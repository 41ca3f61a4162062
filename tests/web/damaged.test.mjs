// A download that is not what the site was built with (cut short, empty,
// garbage) or that the game cannot unpack (a picture that does not decode)
// stops with one message on the page and Play again, which downloads afresh;
// the game never starts on it. Needs SPARKBLADE_SITE (scripts/web-check sets
// it).
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {launch_browser, open_game, startup_limit_ms} from './harness.mjs';
import {site_handler} from '../../web/serve.mjs';
import {crc32} from '../../web/crc32.mjs';

const test_timeout = {timeout: 180000};
const message = 'The game\'s data is damaged or incomplete: reload the page.';
const site = process.env.SPARKBLADE_SITE;

// The file sent in place of each name, while a case runs.
let replaced = {};
let server;
let address;
let browser;

before(async () => {
  assert.ok(site && fs.existsSync(path.join(site, 'index.html')), 'SPARKBLADE_SITE names no built site');
  const serve = site_handler(site);
  server = http.createServer((request, response) => {
    const body = replaced[new URL(request.url, 'http://127.0.0.1').pathname.slice(1)];
    if (body === undefined) {
      serve(request, response);
      return;
    }
    response.writeHead(200, {'Content-Length': body.length, 'Cache-Control': 'no-store'});
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  address = `http://127.0.0.1:${server.address().port}/`;
  browser = await launch_browser();
});

after(async () => {
  await browser?.close();
  server?.close();
});

const file = (name) => fs.readFileSync(path.join(site, name));

// The packed media with the first picture in it made undecodable, and a page
// told that this is what was built: its size and checksum agree.
function undecodable_picture() {
  const data = Buffer.from(file('sparkblade.data'));
  const png = data.indexOf(Buffer.from([0x89, 0x50, 0x4e, 0x47]));
  assert.ok(png >= 0, 'no picture in the packed media');
  data.fill(0x5a, png + 8, png + 64);
  const page = file('index.html').toString().replace(
    /"sparkblade\.data":\{"size":\d+,"crc32":\d+\}/,
    `"sparkblade.data":{"size":${data.length},"crc32":${crc32(data)}}`);
  assert.ok(page.includes(`"crc32":${crc32(data)}`), 'the page names no checksum for the media');
  return {'sparkblade.data': data, 'index.html': Buffer.from(page)};
}

const cases = [
  {what: 'garbage media', files: () => ({'sparkblade.data': crypto.randomBytes(file('sparkblade.data').length)})},
  {what: 'empty media', files: () => ({'sparkblade.data': Buffer.alloc(0)})},
  {what: 'media cut short', files: () => ({'sparkblade.data': file('sparkblade.data').subarray(0, 300000)})},
  {what: 'WebAssembly cut short', files: () => ({'sparkblade.wasm': file('sparkblade.wasm').subarray(0, 4096)})},
  {what: 'one changed byte', files: () => {
    const data = Buffer.from(file('sparkblade.data'));
    data[data.length - 1] ^= 1;
    return {'sparkblade.data': data};
  }},
  {what: 'a picture that does not decode', files: undecodable_picture},
];

test('a damaged download is named on the page, with Play again, and the game never starts', test_timeout,
     async () => {
  const shown_after_ms = {};
  for (const {what, files} of cases) {
    replaced = files();
    // A context of its own: nothing comes from the browser's cache.
    const context = await browser.createBrowserContext();
    const {page} = await open_game(context, address, {wait: false});
    await page.waitForFunction((text) => document.getElementById('status').textContent === text,
                               {timeout: startup_limit_ms}, message).catch(async (error) => {
      const status = await page.$eval('#status', (line) => line.textContent);
      assert.fail(`${what}: the page says "${status}" (${error.message})`);
    });
    shown_after_ms[what] = await page.evaluate(() => {
      const ends = performance.getEntriesByType('resource').map((entry) => entry.responseEnd);
      return Math.round(performance.now() - Math.max(...ends));
    });
    assert.ok(await page.$eval('#again', (again) => !again.hidden), `${what}: no Play again`);
    assert.ok(await page.$eval('#loading', (loading) => loading.hidden), `${what}: the loading bar stays`);
    assert.equal(await page.evaluate(() => window.sparkblade_probe.pictures.length), 0,
                 `${what}: the game drew pictures`);
    if (what === 'media cut short') {
      // Play again downloads afresh: with the whole media, the game starts.
      replaced = {};
      await Promise.all([page.waitForNavigation(), page.click('#again')]);
      await page.waitForFunction(() => window.sparkblade_probe.pictures.length > 0, {timeout: startup_limit_ms});
      assert.equal(await page.$eval('#status', (status) => status.textContent), '');
    }
    await context.close();
  }
  console.log(`message shown, ms after the last download ended (not more than): ${JSON.stringify(shown_after_ms)}`);
});
