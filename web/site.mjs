// Finishes the site folder after the link: writes index.html with the big
// files' sizes and CRC-32 checksums filled in (the page's loading bar counts
// their bytes, and the page checks every file before the game starts), and a
// gzip and a Brotli copy beside it and each big file, for web servers that
// send precompressed files (web/serve.mjs does).
// Usage: node site.mjs INDEX_HTML SITE_DIR BIG_FILE...
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import {crc32} from './crc32.mjs';

const [page_source, site, ...big_files] = process.argv.slice(2);
if (!page_source || !site || big_files.length === 0) {
  console.error('usage: node site.mjs INDEX_HTML SITE_DIR BIG_FILE...');
  process.exit(2);
}

// Writes FILE.gz and FILE.br beside FILE; returns its size and CRC-32.
function compress(file) {
  const data = fs.readFileSync(file);
  fs.writeFileSync(file + '.gz', zlib.gzipSync(data, {level: 9}));
  fs.writeFileSync(file + '.br', zlib.brotliCompressSync(data, {
    params: {
      [zlib.constants.BROTLI_PARAM_QUALITY]: zlib.constants.BROTLI_MAX_QUALITY,
      [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length,
    },
  }));
  return {size: data.length, crc32: crc32(data)};
}

const files = {};
for (const name of big_files) {
  files[name] = compress(path.join(site, name));
}

const page = fs.readFileSync(page_source, 'utf8');
const marker = '/* big files */ {}';
if (!page.includes(marker)) {
  console.error(`site.mjs: ${page_source} has no "${marker}" to fill in`);
  process.exit(1);
}
fs.writeFileSync(path.join(site, 'index.html'), page.replace(marker, JSON.stringify(files)));
compress(path.join(site, 'index.html'));
