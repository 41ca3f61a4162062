// Serves a built site folder on 127.0.0.1 with the content types browsers
// want (WebAssembly must come as application/wasm), and the precompressed
// copies of the big files (NAME.br, NAME.gz beside NAME) to browsers that
// accept them.
// Usage: node serve.mjs SITE_DIR [PORT]     (PORT 0: any free port)
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const content_types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png', '.json': 'application/json',
};

// Precompressed copies in the order they are preferred.
const encodings = [{name: 'br', suffix: '.br'}, {name: 'gzip', suffix: '.gz'}];

function is_file(file)
{
  try {
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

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

// The file of the site that a URL path names, or null (outside the site, or
// not a file).
export function site_file(site, url_path)
{
  let name;
  try {
    name = decodeURIComponent(url_path).replace(/^\/+/, '') || 'index.html';
  } catch {
    return null;
  }
  const file = path.join(site, path.normalize(name));
  return file.startsWith(site + path.sep) && is_file(file) ? file : null;
}

// Sends one file of the site: the best precompressed copy the request
// accepts, with the original's content type, or the file as it is.
export function send_file(request, response, file)
{
  const headers = {'Content-Type': content_types[path.extname(file)] || 'application/octet-stream'};
  const compressed = encodings.filter((encoding) => is_file(file + encoding.suffix));
  let body = file;
  if (compressed.length > 0) {
    headers['Vary'] = 'Accept-Encoding';
    const accepted = accepted_encodings(request.headers['accept-encoding']);
    const chosen = compressed.find((encoding) => accepted.has(encoding.name));
    if (chosen) {
      headers['Content-Encoding'] = chosen.name;
      body = file + chosen.suffix;
    }
  }
  headers['Content-Length'] = fs.statSync(body).size;
  response.writeHead(200, headers);
  if (request.method === 'HEAD') {
    response.end();
    return;
  }
  fs.createReadStream(body).pipe(response);
}

// A request handler that serves `site_dir`.
export function site_handler(site_dir)
{
  const site = path.resolve(site_dir);
  return (request, response) => {
    const file = (request.method === 'GET' || request.method === 'HEAD')
      ? site_file(site, new URL(request.url, 'http://127.0.0.1').pathname)
      : null;
    if (file === null) {
      response.writeHead(404);
      response.end();
      return;
    }
    send_file(request, response, file);
  };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const site = process.argv[2] || '.';
  const port = Number(process.argv[3] ?? 8000);
  const server = http.createServer(site_handler(site));
  server.listen(port, '127.0.0.1', () => {
    console.log(`Sparkblade is at http://127.0.0.1:${server.address().port}/ (Ctrl+C to stop)`);
  });
}
