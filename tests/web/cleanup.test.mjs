// However a process that started a browser ends (closing it, exiting, an
// uncaught error, Ctrl-C, SIGTERM, a hang-up, even while the browser still
// starts), no browser process and no profile folder of it stays behind.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';

import {processes_of} from './harness.mjs';

const child_script = fileURLToPath(new URL('./browser_child.mjs', import.meta.url));
const test_timeout = {timeout: 120000};
const gone_within_ms = 20000;

// How the process ends, what it waits for before the test ends it, and the
// signal it is sent (none: it ends by itself).
const ways = [
  {way: 'close', status: 0},
  {way: 'exit', status: 3},
  {way: 'throw', status: 1},
  {way: 'signal', signal: 'SIGINT'},
  {way: 'signal', signal: 'SIGTERM'},
  {way: 'signal', signal: 'SIGHUP'},
  {way: 'starting', signal: 'SIGINT', at: 'profile'},
  {way: 'starting', signal: 'SIGTERM', at: 'profile'},
];

// Runs the child; resolves to its profile and how it ended.
function run_child({way, signal, at = 'started'}) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [child_script, way], {stdio: ['ignore', 'pipe', 'pipe']});
    let stdout = '';
    let stderr = '';
    let profile = null;
    child.stderr.on('data', (chunk) => {
      stderr += chunk;
    });
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      profile = profile ?? (/^profile (\S+)$/m.exec(stdout) || [])[1] ?? null;
      if (signal && new RegExp(`^${at}`, 'm').test(stdout) && child.signalCode === null && !child.killed) {
        child.kill(signal);
      }
    });
    child.on('error', reject);
    child.on('close', (status, ended_by) => resolve({profile, status, ended_by, stderr}));
  });
}

async function gone(profile) {
  const deadline = Date.now() + gone_within_ms;
  while ((fs.existsSync(profile) || processes_of(profile).length > 0) && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return {folder: fs.existsSync(profile), processes: processes_of(profile)};
}

test('no browser and no profile stays behind, however the process ends', test_timeout, async () => {
  for (const way of ways) {
    const what = `${way.way} ${way.signal || ''}`;
    const ended = await run_child(way);
    assert.ok(ended.profile && ended.profile.includes('sparkblade-chromium-'), `${what}: no profile named`);
    if (way.signal) {
      assert.equal(ended.ended_by, way.signal, `${what}: ended with ${ended.status} ${ended.stderr}`);
    } else {
      assert.equal(ended.status, way.status, `${what}: ${ended.stderr}`);
    }
    const left = await gone(ended.profile);
    assert.deepEqual(left, {folder: false, processes: []}, `${what} left this behind`);
  }
});
