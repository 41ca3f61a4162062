// How the site reaches a player: web/serve.mjs sends the big files
// precompressed with the right headers, and the page's loading bar counts up
// to 100 % on a slow line. Needs SPARKBLADE_SITE (scripts/web-check sets it).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {test} from 'node:test';
import zlib from 'node:zlib';

import {site_in_browser, startup_limit_ms} from './harness.mjs';

const test_timeout = {timeout: 90000};
const big_files = [
  {name: 'sparkblade.js', type: 'text/javascript; charset=utf-8'},
  {name: 'sparkblade.wasm', type: 'application/wasm'},
  {name: 'sparkblade.data', type: 'application/octet-stream'},
];

const live = site_in_browser();

// One GET with the given Accept-Encoding; resolves to the status, the
// headers and the body as sent.
function get(name, accept_encoding) {
  return new Promise((resolve, reject) => {
    const headers = accept_encoding === null ? {} : {'Accept-Encoding': accept_encoding};
    http.get(live.address + name, {headers}, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({status: response.statusCode, headers: response.headers,
                                        body: Buffer.concat(chunks)}));
    }).on('error', reject);
  });
}

const decoders = {br: zlib.brotliDecompressSync, gzip: zlib.gunzipSync};

// What a browser asks for, and the coding it must get.
const requests = [
  {accept: 'gzip, deflate, br', coding: 'br'},
  {accept: 'gzip, deflate', coding: 'gzip'},
  {accept: 'br;q=0, gzip', coding: 'gzip'},
  {accept: 'identity', coding: undefined},
  {accept: null, coding: undefined},
];

test('the big files go out precompressed as the browser accepts, with their own type', test_timeout, async () => {
  for (const file of big_files) {
    const original = fs.readFileSync(path.join(live.site, file.name));
    for (const request of requests) {
      const what = `${file.name} for Accept-Encoding ${request.accept}`;
      const response = await get(file.name, request.accept);
      assert.equal(response.status, 200, what);
      assert.equal(response.headers['content-type'], file.type, what);
      assert.equal(response.headers['content-encoding'], request.coding, what);
      assert.equal(response.headers['vary'], 'Accept-Encoding', what);
      assert.equal(Number(response.headers['content-length']), response.body.length, what);
      const body = request.coding ? decoders[request.coding](response.body) : response.body;
      assert.ok(body.equals(original), `${what}: not the file`);
      if (request.coding) {
        assert.ok(response.body.length < original.length, `${what}: not smaller`);
      }
    }
  }
  const page = await get('index.html', null);
  assert.equal(page.headers['content-type'], 'text/html; charset=utf-8');
  assert.match(page.body.toString(), /"sparkblade\.data":\{"size":\d+,"crc32":\d+\}/,
               'the page is not told the big files\' sizes and checksums');
  for (const outside of ['../serve.mjs', '%2e%2e/serve.mjs', 'nothing.wasm']) {
    assert.equal((await get(outside, null)).status, 404, outside);
  }
});

test('on a slow line the loading bar counts up to 100 % and the browser gets the files compressed',
     test_timeout, async () => {
  const slow = await live.browser.newPage();
  const errors = [];
  slow.on('pageerror', (error) => errors.push(error.message));
  slow.on('console', (message) => {
    if (message.type() === 'error') {
      errors.push(message.text());
    }
  });
  const cdp = await slow.createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', {
    offline: false, latency: 40, downloadThroughput: 4e6 / 8, uploadThroughput: 4e6 / 8,
  });
  const encodings = {};
  cdp.on('Network.responseReceived', ({response}) => {
    const name = new URL(response.url).pathname.slice(1);
    const headers = Object.fromEntries(Object.entries(response.headers).map(([k, v]) => [k.toLowerCase(), v]));
    encodings[name] = headers['content-encoding'];
  });
  const probe = fs.readFileSync(new URL('./probe.js', import.meta.url), 'utf8');
  await slow.evaluateOnNewDocument(probe);
  await slow.goto(live.address);
  // While the big files come, the box shows the title screen's art: as the
  // game starts its first picture, the art is in and shown.
  await slow.waitForFunction(() => window.sparkblade_probe.pictures.length > 0, {timeout: startup_limit_ms * 2});
  const seen = await slow.evaluate(() => window.sparkblade_probe.first_picture);
  assert.notEqual(seen.art_ms, null, 'the title art was not in before the game\'s first picture');
  assert.match(seen.background, /title\.png/, 'the loading box shows no art');
  assert.ok(seen.visible, 'the loading box is hidden');
  // By the times the browser noted, not by when this look came: a busy
  // machine may look late.
  assert.ok(seen.media_ms === null || seen.art_ms < seen.media_ms,
            `the art came after the media (${seen.art_ms} ms, ${seen.media_ms} ms)`);
  assert.equal(await slow.$eval('#screen', (screen) => screen.classList.contains('waiting')), false,
               'the art stays over the game\'s pictures');
  // The bar shows the share of the big files' bytes read so far, each time
  // the page reads a part. How many parts that is depends on how often a
  // busy machine lets the page read: a starved page reads fewer, bigger ones.
  const {progress: shown, progress_bytes: bytes, parts_shown} = await slow.evaluate(() => window.sparkblade_probe);
  const steps = [...new Set(shown)];
  const unshown = parts_shown.filter((part_shown) => !part_shown).length;
  assert.equal(unshown, 0, `the bar stood still over ${unshown} of the ${parts_shown.length} parts read`);
  const total = big_files.reduce((sum, file) => sum + fs.statSync(path.join(live.site, file.name)).size, 0);
  shown.forEach((value, i) => {
    assert.equal(value, Math.floor(100 * bytes[i] / total),
                 `the bar showed ${value} % with ${bytes[i]} of ${total} bytes in`);
  });
  assert.equal(shown.at(-1), 100, 'the bar did not reach 100 %');
  assert.ok(shown.some((value) => value > 0 && value < 100), `the bar jumped: ${steps.join(' ')} %`);
  assert.ok(await slow.$eval('#loading', (loading) => loading.hidden), 'the bar stays after the start');
  console.log(`codings the browser got: ${JSON.stringify(encodings)}; the bar showed ${steps.join(' ')} %; ` +
              `the art was in at ${Math.round(seen.art_ms)} ms`);
  for (const file of big_files) {
    assert.ok(['br', 'gzip'].includes(encodings[file.name]),
              `${file.name} came with Content-Encoding ${encodings[file.name]}`);
  }
  assert.deepEqual(errors, []);
  await slow.close();
});

test('the page links a licence notice naming every library compiled in, its licence and its source',
     test_timeout, async () => {
  const page = (await get('index.html', null)).body.toString();
  assert.match(page, /<a [^>]*href="licences\.html"/, 'the game\'s page links no licence notice');
  const notice = await get('licences.html', null);
  assert.equal(notice.status, 200);
  const text = notice.body.toString();
  assert.doesNotMatch(text, /@[A-Z_]+@/, 'a version was not filled in');
  const libraries = [
    {name: /libmikmod \d+\.\d+/, licence: /GNU Library General Public License,\s+version 2 or/},
    {name: /SDL 1\.2/, licence: /MIT\s+licence or the University of Illinois\/NCSA/},
    {name: /musl/, licence: /MIT licence/},
    {name: /libc\+\+/, licence: /Apache License 2\.0 with LLVM exception/},
    {name: /dlmalloc/, licence: /public domain/},
  ];
  for (const library of libraries) {
    assert.match(text, library.name);
    assert.match(text, library.licence);
  }
  assert.match(text, /emscripten \d+\.\d+\.\d+/);
  // Every file the notice links to on the site is there.
  for (const [, link] of text.matchAll(/href="([^"#:]+)"/g)) {
    assert.equal((await get(link, null)).status, 200, link);
  }
  const lgpl = (await get('licences/libmikmod-COPYING.LIB.txt', null)).body.toString();
  assert.match(lgpl, /GNU LIBRARY GENERAL PUBLIC LICENSE\s+Version 2/);
});
