// CRC-32 (the polynomial zip and PNG use) of a byte array, as the page checks
// each big file after its download; written out because node's zlib has it
// only from node 20.15 on, and Debian 12 ships node 18.
const table = Array.from({length: 256}, (_, n) => {
  let crc = n;
  for (let bit = 0; bit < 8; ++bit) {
    crc = crc & 1 ? 0xedb88320 ^ (crc >>> 1) : crc >>> 1;
  }
  return crc;
});

export function crc32(bytes) {
  let crc = -1;
  for (let i = 0; i < bytes.length; ++i) {
    crc = table[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  }
  return (crc ^ -1) >>> 0;
}
