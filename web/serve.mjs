// Serves a built site folder on 127.0.0.1 with the content types browsers
// want (WebAssembly must come as application/wasm).
// Usage: node serve.mjs SITE_DIR [PORT]
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const content_types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png',
};

const site = path.resolve(process.argv[2] || '.');
const port = Number(process.argv[3] || 8000);

const server = http.createServer((request, response) => {
  const name = new URL(request.url, 'http://127.0.0.1').pathname.replace(/^\/+/, '') || 'index.html';
  const file = path.join(site, path.normalize(name));
  if (!file.startsWith(site + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    response.writeHead(404);
    response.end();
    return;
  }
  response.writeHead(200, {'Content-Type': content_types[path.extname(file)] || 'application/octet-stream'});
  fs.createReadStream(file).pipe(response);
});
server.listen(port, '127.0.0.1', () => {
  console.log(`Sparkblade is at http://127.0.0.1:${server.address().port}/ (Ctrl+C to stop)`);
});
