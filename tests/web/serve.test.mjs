// web/serve.mjs run as scripts/web-serve runs it, on a site folder of its own
// with traps in it (links out of the site, a FIFO, a folder): every request
// gets a status and the server stays up, no file stays open whatever happens
// to a reply, browsers may keep what they downloaded and ask again (304),
// and a port it cannot take is one line and status 1.
import assert from 'node:assert/strict';
import {execFileSync, spawn} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {fileURLToPath} from 'node:url';

const server_script = fileURLToPath(new URL('../../web/serve.mjs', import.meta.url));
// Deadlines loose enough for a busy two-core machine.
const test_timeout = {timeout: 120000};
const settle_ms = 30000;
const big_size = 8 << 20;

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'sparkblade-serve-'));
const site = path.join(folder, 'site');
const big = crypto.randomBytes(big_size);

function make_site() {
  fs.mkdirSync(path.join(site, 'folder'), {recursive: true});
  fs.writeFileSync(path.join(site, 'index.html'), '<!DOCTYPE html><title>page</title>\n');
  fs.writeFileSync(path.join(site, 'big.data'), big);
  fs.writeFileSync(path.join(site, 'game.wasm'), Buffer.alloc(4096, 1));
  fs.writeFileSync(path.join(site, 'game.wasm.gz'), Buffer.alloc(64, 2));
  fs.writeFileSync(path.join(folder, 'secret.txt'), 'not for the web\n');
  fs.symlinkSync('/etc/passwd', path.join(site, 'passwd'));
  fs.symlinkSync(folder, path.join(site, 'out'));
  fs.symlinkSync(path.join(folder, 'secret.txt'), path.join(site, 'secret.wasm'));
  fs.symlinkSync(path.join(folder, 'secret.txt'), path.join(site, 'index.html.br'));
  fs.symlinkSync('index.html', path.join(site, 'again.html'));
  execFileSync('mkfifo', [path.join(site, 'pipe.data')]);
}

// Starts the server on `port` and resolves once it says where it is (or
// has ended): {child, port, lines of stderr, status once ended}.
function start_server(port = '0', site_dir = site) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [server_script, site_dir, port], {stdio: ['ignore', 'pipe', 'pipe']});
    const run = {child, port: null, stderr: '', status: null};
    let stdout = '';
    child.stderr.on('data', (chunk) => {
      run.stderr += chunk;
    });
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      const match = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(stdout);
      if (match && run.port === null) {
        run.port = Number(match[1]);
        resolve(run);
      }
    });
    child.on('close', (status) => {
      run.status = status;
      resolve(run);
    });
  });
}

let server;

before(async () => {
  make_site();
  server = await start_server();
  assert.ok(server.port, `the server did not start: ${server.stderr}`);
});

after(() => {
  server?.child.kill();
  fs.rmSync(folder, {recursive: true, force: true});
});

// Sends `text` as it is and resolves to {status, headers, body} of the reply.
function raw_request(text) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(server.port, '127.0.0.1', () => socket.write(text));
    const chunks = [];
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', reject);
    socket.on('close', () => {
      const all = Buffer.concat(chunks);
      const end = all.indexOf('\r\n\r\n');
      const head = all.subarray(0, end < 0 ? all.length : end).toString('latin1').split('\r\n');
      const status = Number((/^HTTP\/1\.1 (\d{3})/.exec(head[0]) || [])[1]);
      const headers = Object.fromEntries(head.slice(1).map((line) => {
        const at = line.indexOf(':');
        return [line.slice(0, at).toLowerCase(), line.slice(at + 1).trim()];
      }));
      resolve({status, headers, body: end < 0 ? Buffer.alloc(0) : all.subarray(end + 4)});
    });
  });
}

function get(target, headers = {}) {
  const lines = Object.entries(headers).map(([name, value]) => `${name}: ${value}\r\n`).join('');
  return raw_request(`GET ${target} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n${lines}\r\n`);
}

const open_files = () => fs.readdirSync(`/proc/${server.child.pid}/fd`).length;

// Waits until the server holds no more files than `count`; resolves to the
// number it holds then (more than `count` when it never got there).
async function files_back_to(count) {
  const deadline = Date.now() + settle_ms;
  for (;;) {
    const now = open_files();
    if (now <= count || Date.now() > deadline) {
      return now;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The request lines a player, a mistyped address or a probe may send, and
// the status each must get.
const requests = [
  {line: 'GET / HTTP/1.1', status: 200},
  {line: 'GET // HTTP/1.1', status: 200},
  {line: 'GET ///index.html?x=1 HTTP/1.1', status: 200},
  {line: 'GET http://127.0.0.1/index.html HTTP/1.1', status: 200},
  {line: 'GET /again.html HTTP/1.1', status: 200},
  {line: 'HEAD /big.data HTTP/1.1', status: 200},
  {line: 'GET /%zz HTTP/1.1', status: 400},
  {line: 'GET /index.html%00 HTTP/1.1', status: 400},
  {line: 'GET * HTTP/1.1', status: 400},
  {line: 'GET mailto:x@y HTTP/1.1', status: 400},
  {line: 'GET /../secret.txt HTTP/1.1', status: 404},
  {line: 'GET /..%2f..%2f..%2fetc%2fpasswd HTTP/1.1', status: 404},
  {line: 'GET /passwd HTTP/1.1', status: 404},
  {line: 'GET /out/secret.txt HTTP/1.1', status: 404},
  {line: 'GET /secret.wasm HTTP/1.1', status: 404},
  {line: 'GET /pipe.data HTTP/1.1', status: 404},
  {line: 'GET /folder HTTP/1.1', status: 404},
  {line: 'GET /folder/ HTTP/1.1', status: 404},
  {line: 'GET /nothing.wasm HTTP/1.1', status: 404},
  {line: 'POST /index.html HTTP/1.1', status: 405, allow: 'GET, HEAD'},
  {line: 'DELETE / HTTP/1.1', status: 405, allow: 'GET, HEAD'},
  {line: 'BREW /big.data HTTP/1.1', status: 400},
  {line: 'nonsense', status: 400},
];

test('every request gets its status, nothing outside the site is sent, and the server stays up', test_timeout,
     async () => {
  const page = fs.readFileSync(path.join(site, 'index.html'));
  for (const request of requests) {
    const response = await raw_request(`${request.line}\r\nHost: x\r\nConnection: close\r\n\r\n`);
    assert.equal(response.status, request.status, request.line);
    assert.equal(response.headers['allow'], request.allow, request.line);
    assert.ok(!response.body.includes('not for the web') && !response.body.includes('root:'),
              `${request.line} sent a file from outside the site`);
    if (request.status === 200 && request.line.startsWith('GET')) {
      assert.ok(response.body.equals(page), `${request.line} sent something else than the page`);
    }
  }
  // The page's Brotli copy leads outside: the page goes out as it is.
  const page_reply = await get('/index.html', {'Accept-Encoding': 'br'});
  assert.equal(page_reply.headers['content-encoding'], undefined);
  assert.ok(page_reply.body.equals(page));
  assert.equal(server.status, null, `the server ended: ${server.stderr}`);
});

test('a thousand downloads cut off early leave no file open', test_timeout, async () => {
  await get('/big.data');
  const before_count = open_files();
  const cut_off = () => new Promise((resolve) => {
    const request = http.get({host: '127.0.0.1', port: server.port, path: '/big.data', agent: false}, (response) => {
      response.once('data', () => {
        request.destroy();
        resolve();
      });
    });
    request.on('error', resolve);
  });
  for (let batch = 0; batch < 50; ++batch) {
    await Promise.all(Array.from({length: 20}, cut_off));
  }
  const left = await files_back_to(before_count);
  assert.ok(left <= before_count, `${left - before_count} files stay open after 1,000 cut-off downloads`);
  assert.equal((await get('/big.data')).body.length, big_size);
  assert.equal(server.status, null, `the server ended: ${server.stderr}`);
});

test('a file removed while it is sent finishes as it was, then is missing', test_timeout, async () => {
  const moved = path.join(site, 'moved.data');
  fs.writeFileSync(moved, big);
  const before_count = open_files();
  const body = await new Promise((resolve, reject) => {
    const request = http.get({host: '127.0.0.1', port: server.port, path: '/moved.data', agent: false},
                             (response) => {
      const chunks = [];
      response.pause();
      fs.rmSync(moved);
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve(Buffer.concat(chunks)));
      response.resume();
    });
    request.on('error', reject);
  });
  assert.ok(body.equals(big), 'the download came out different');
  assert.equal((await get('/moved.data')).status, 404);
  const left = await files_back_to(before_count);
  assert.ok(left <= before_count, `${left - before_count} files stay open`);
  assert.equal(server.status, null, `the server ended: ${server.stderr}`);
});

test('a browser keeps what it downloaded and asks again whether it changed', test_timeout, async () => {
  const cases = [
    {target: '/index.html', headers: {}, cache: 'no-cache'},
    {target: '/game.wasm', headers: {}, cache: 'no-cache'},
    {target: '/game.wasm', headers: {'Accept-Encoding': 'gzip'}, cache: 'no-cache', coding: 'gzip'},
    {target: '/game.wasm?v=1f2e', headers: {'Accept-Encoding': 'gzip'}, cache: 'public, max-age=31536000, immutable',
     coding: 'gzip'},
  ];
  const tags = new Set();
  for (const {target, headers, cache, coding} of cases) {
    const first = await get(target, headers);
    assert.equal(first.status, 200, target);
    assert.equal(first.headers['cache-control'], cache, target);
    assert.equal(first.headers['content-encoding'], coding, target);
    assert.match(first.headers['etag'] || '', /^"[^"]+"$/, target);
    assert.ok(!Number.isNaN(Date.parse(first.headers['last-modified'])), target);
    tags.add(`${target.split('?')[0]} ${first.headers['etag']}`);
    for (const asked of [{'If-None-Match': first.headers['etag']},
                         {'If-None-Match': `"other", ${first.headers['etag']}`},
                         {'If-Modified-Since': first.headers['last-modified']}]) {
      const again = await get(target, {...headers, ...asked});
      assert.equal(again.status, 304, `${target} with ${JSON.stringify(asked)}`);
      assert.equal(again.body.length, 0);
      assert.equal(again.headers['etag'], first.headers['etag']);
    }
    const changed = await get(target, {...headers, 'If-None-Match': '"other"'});
    assert.equal(changed.status, 200, `${target} for another copy`);
  }
  // The plain and the compressed copy are told apart.
  assert.equal(tags.size, 3, [...tags].join(', '));
  const older = await get('/index.html', {'If-Modified-Since': 'Thu, 01 Jan 1970 00:00:00 GMT'});
  assert.equal(older.status, 200);
});

test('a port it cannot take, or that is none, is one line and status 1', test_timeout, async () => {
  const cases = [String(server.port), 'abc', '70000', '-1', '8000x'];
  for (const port of cases) {
    const run = await start_server(port);
    if (run.port !== null) {
      run.child.kill();
    }
    assert.equal(run.port, null, `port ${port}: the server started`);
    assert.equal(run.status, 1, `port ${port}`);
    assert.equal(run.stderr.trim().split('\n').length, 1, `port ${port}: ${run.stderr}`);
  }
  const run = await start_server('0', path.join(folder, 'no-such-site'));
  assert.equal(run.status, 1);
  assert.equal(run.stderr.trim().split('\n').length, 1, run.stderr);
});
