// What the browser test and the browser bench share: the site served on
// 127.0.0.1 (with the desktop game's screenshots under /reference/) and a
// headless Chromium that may play sound without a key press.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {createRequire} from 'node:module';
import {fileURLToPath} from 'node:url';

import {send_file, site_handler} from '../../web/serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
// puppeteer-core is installed with the web platform's lockfile (web/).
const puppeteer = createRequire(path.join(root, 'web/package.json'))('puppeteer-core');

// Serves `site` on a free port of 127.0.0.1 as web/serve.mjs serves it, with
// the desktop game's screenshots under /reference/; resolves to the server
// and the page's address.
export async function serve_site(site) {
  const serve = site_handler(site);
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (url.pathname.startsWith('/reference/')) {
      const file = path.join(root, 'docs/screens', path.basename(url.pathname));
      if (fs.existsSync(file)) {
        send_file(request, response, file);
        return;
      }
    }
    serve(request, response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {server, address: `http://127.0.0.1:${server.address().port}/`};
}

// Starts Debian's Chromium headless, with a fresh profile and none of its
// background connections.
export function launch_browser() {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), 'sparkblade-chromium-')),
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--autoplay-policy=no-user-gesture-required'],
  });
}
