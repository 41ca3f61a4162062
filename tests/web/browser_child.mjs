// A process that starts a browser the way the suites do and then ends in the
// way its argument names, for cleanup.test.mjs: "signal" (waits to be sent
// one), "starting" (waits for a signal while the browser still starts),
// "exit" (exits without closing it), "throw" (an uncaught error) or "close"
// (closes it, then ends). It prints "profile PATH" once the browser is
// being started.
import {launch_browser, live_profiles} from './harness.mjs';

const way = process.argv[2];
const starting = launch_browser();
console.log(`profile ${live_profiles()[0]}`);
if (way !== 'starting') {
  const browser = await starting;
  console.log('started');
  if (way === 'exit') {
    process.exit(3);
  } else if (way === 'throw') {
    throw new Error('an error nobody catches');
  } else if (way === 'close') {
    await browser.close();
  }
}
if (way === 'signal' || way === 'starting') {
  setInterval(() => {}, 1000);
}
