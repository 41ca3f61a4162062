// Serves a built site folder on 127.0.0.1 with the content types browsers
// want (WebAssembly must come as application/wasm), and the precompressed
// copies of the big files (NAME.br, NAME.gz beside NAME) to browsers that
// accept them. It stays up whatever it is asked: every request gets a
// status, every file it opens is closed however its reply ends, and nothing
// outside the site's folder is sent, through a symbolic link or otherwise.
// Replies carry an ETag and a Last-Modified date, so that a browser keeps
// the files and asks again only whether they changed (304); a file asked for
// with a version (NAME?v=...) may be kept for good.
// Usage: node serve.mjs SITE_DIR [PORT]     (PORT 0: any free port)
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {pipeline} from 'node:stream';
import {fileURLToPath} from 'node:url';

const content_types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png', '.json': 'application/json',
};

// Precompressed copies in the order they are preferred.
const encodings = [{name: 'br', suffix: '.br'}, {name: 'gzip', suffix: '.gz'}];

const allowed_methods = 'GET, HEAD';
// Asked for without a version, a file is kept but checked again every time;
// with one, it never changes under that name.
const revalidate = 'no-cache';
const keep_for_good = 'public, max-age=31536000, immutable';
// Opened without waiting for a writer (a FIFO) and without following a last
// link that appeared since the path was resolved.
const open_flags = fs.constants.O_RDONLY | fs.constants.O_NONBLOCK | fs.constants.O_NOFOLLOW;

// The codings a request's Accept-Encoding allows ("q=0" refuses one).
function accepted_encodings(header)
{
  const accepted = new Set();
  for (const part of (header || '').split(',')) {
    const [name, ...parameters] = part.trim().toLowerCase().split(';');
    const refused = parameters.some((parameter) => /^\s*q\s*=\s*0(\.0*)?\s*$/.test(parameter));
    if (name && !refused) {
      accepted.add(name);
    }
  }
  return accepted;
}

// The path and query of a request's target ("/a/b?c"), or null when it is
// not one (an absolute URL gives its path).
function request_target(target)
{
  if (typeof target !== 'string' || target.length === 0) {
    return null;
  }
  if (!target.startsWith('/')) {
    try {
      const url = new URL(target);
      return url.protocol === 'http:' || url.protocol === 'https:' ? {path: url.pathname, query: url.search} : null;
    } catch {
      return null;
    }
  }
  const at = target.search(/[?#]/);
  return at < 0 ? {path: target, query: ''} : {path: target.slice(0, at), query: target.slice(at)};
}

// The name inside the site that a URL path names ('index.html' for the
// root), or null when it cannot name a file of the site.
function site_name(url_path)
{
  let name;
  try {
    name = decodeURIComponent(url_path);
  } catch {
    return null;
  }
  if (name.includes('\0')) {
    return null;
  }
  name = path.posix.normalize('/' + name).replace(/^\/+/, '');
  return name === '' ? 'index.html' : name;
}

// Whether `file` is `folder` or lies inside it.
function inside(folder, file)
{
  const relative = path.relative(folder, file);
  return relative === '' || (!relative.startsWith('..') && !path.isAbsolute(relative));
}

// The real path of the site's file `name`, or null when there is none or it
// leads outside the site (a symbolic link included).
async function resolve_in_site(site, name)
{
  const joined = path.join(site, name);
  if (!inside(site, joined)) {
    return null;
  }
  try {
    const [real_site, real_file] = await Promise.all([fs.promises.realpath(site), fs.promises.realpath(joined)]);
    return inside(real_site, real_file) && real_file !== real_site ? real_file : null;
  } catch {
    return null;
  }
}

// Opens a regular file; resolves to {handle, stat}, or null (no such file,
// not a regular file, or it cannot be read).
async function open_regular(file)
{
  let handle;
  try {
    handle = await fs.promises.open(file, open_flags);
    const stat = await handle.stat();
    if (stat.isFile()) {
      return {handle, stat};
    }
  } catch {
    // Treated as missing.
  }
  await handle?.close().catch(() => {});
  return null;
}

// The tag of one representation: its size, time and coding.
function entity_tag(stat, coding)
{
  return `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}${coding ? '-' + coding : ''}"`;
}

// Whether the browser's copy (If-None-Match, else If-Modified-Since) is
// still the file's.
function still_fresh(request, tag, stat)
{
  const none_match = request.headers['if-none-match'];
  if (none_match !== undefined) {
    return none_match.split(',').some((each) => {
      const candidate = each.trim().replace(/^W\//, '');
      return candidate === '*' || candidate === tag;
    });
  }
  const since = Date.parse(request.headers['if-modified-since'] || '');
  return !Number.isNaN(since) && Math.floor(stat.mtimeMs / 1000) * 1000 <= since;
}

function reply(response, status, headers = {})
{
  if (!response.headersSent) {
    response.writeHead(status, {'Content-Length': 0, ...headers});
  }
  response.end();
}

// Sends one file: the best precompressed copy the request accepts, with the
// original's content type, or the file as it is; `cache` is its
// Cache-Control. The opened file is closed on every way the reply ends.
export async function send_file(request, response, file, cache = revalidate)
{
  const headers = {'Content-Type': content_types[path.extname(file)] || 'application/octet-stream',
                   'Cache-Control': cache};
  const accepted = accepted_encodings(request.headers['accept-encoding']);
  let opened = null;
  let coding = null;
  for (const encoding of encodings) {
    const copy = await open_regular(file + encoding.suffix);
    if (copy === null) {
      continue;
    }
    headers['Vary'] = 'Accept-Encoding';
    if (opened === null && accepted.has(encoding.name)) {
      [opened, coding] = [copy, encoding.name];
    } else {
      await copy.handle.close();
    }
  }
  opened = opened || await open_regular(file);
  if (opened === null) {
    reply(response, 404);
    return;
  }
  const {handle, stat} = opened;
  if (coding) {
    headers['Content-Encoding'] = coding;
  }
  headers['ETag'] = entity_tag(stat, coding);
  headers['Last-Modified'] = new Date(stat.mtimeMs).toUTCString();
  if (still_fresh(request, headers['ETag'], stat)) {
    await handle.close();
    delete headers['Content-Type'];
    reply(response, 304, headers);
    return;
  }
  headers['Content-Length'] = stat.size;
  if (request.method === 'HEAD' || response.destroyed) {
    await handle.close();
    response.writeHead(200, headers);
    response.end();
    return;
  }
  response.writeHead(200, headers);
  // The stream owns the file from here: pipeline destroys it, and so closes
  // the file, when the reply ends, fails or is cut off.
  const stream = handle.createReadStream({start: 0, end: Math.max(0, stat.size - 1), autoClose: true});
  if (stat.size === 0) {
    stream.destroy();
    response.end();
    return;
  }
  pipeline(stream, response, () => {});
}

// A request handler that serves `site_dir`.
export function site_handler(site_dir)
{
  const site = path.resolve(site_dir);
  return (request, response) => {
    serve(site, request, response).catch(() => {
      if (response.headersSent) {
        response.destroy();
      } else {
        reply(response, 500);
      }
    });
  };
}

async function serve(site, request, response)
{
  const target = request_target(request.url);
  if (target === null) {
    reply(response, 400);
    return;
  }
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    reply(response, 405, {'Allow': allowed_methods});
    return;
  }
  const name = site_name(target.path);
  if (name === null) {
    reply(response, 400);
    return;
  }
  const file = await resolve_in_site(site, name);
  if (file === null) {
    reply(response, 404);
    return;
  }
  const versioned = /^\?(.*&)?v=[^&]+/.test(target.query);
  await send_file(request, response, file, versioned ? keep_for_good : revalidate);
}

// The port from the command line, or null when it is not one.
function port_number(text)
{
  return /^\d{1,5}$/.test(text) && Number(text) <= 65535 ? Number(text) : null;
}

function stop(message)
{
  console.error(`serve.mjs: ${message}`);
  process.exit(1);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const site = process.argv[2] || '.';
  const port = port_number(process.argv[3] ?? '8000');
  if (port === null) {
    stop(`"${process.argv[3]}" is not a port (0 to 65535)`);
  }
  if (!fs.statSync(site, {throwIfNoEntry: false})?.isDirectory()) {
    stop(`${site} is not a folder`);
  }
  const server = http.createServer(site_handler(site));
  server.on('error', (error) => {
    const reasons = {EADDRINUSE: 'is in use', EACCES: 'may not be used by this user'};
    stop(reasons[error.code] ? `port ${port} ${reasons[error.code]}` : `cannot listen on port ${port}: ${error.message}`);
  });
  server.listen(port, '127.0.0.1', () => {
    console.log(`Sparkblade is at http://127.0.0.1:${server.address().port}/ (Ctrl+C to stop)`);
  });
}
