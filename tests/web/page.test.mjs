// The game's page at the sizes players bring: phones held either way with
// touch controls, and desktop windows and screens from 700x400 to 4K at 100 %
// to 200 % display scaling. Needs SPARKBLADE_SITE (scripts/web-check sets it).
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {assert_on_ledge, assert_same_picture, changed_box, differences_from, keep_picture, frames,
        landing_frames, open_game, pause, picture_after, play_on_frames, press, shown_picture, site_in_browser,
        super_jump_onto_ledge} from './harness.mjs';

const test_timeout = {timeout: 90000};
const control_names = ['Left', 'Right', 'Down', 'Jump', 'Strike', 'Back', 'Confirm'];
const smallest_control_px = 40;
// The picture is at least this share of the largest 4:3 size that fits.
const smallest_share = 0.95;

const live = site_in_browser();

// The whole picture lies in the window, is at least 95 % of the largest 4:3
// size that fits, and nothing of the page lies over it.
async function assert_whole_picture_shown(page, what, share = smallest_share) {
  const view = await page.evaluate(() => ({width: window.innerWidth, height: window.innerHeight}));
  const shown = await shown_picture(page);
  const slack = 0.01;
  assert.ok(shown.left >= -slack && shown.top >= -slack && shown.left + shown.width <= view.width + slack &&
            shown.top + shown.height <= view.height + slack,
            `${what}: the picture (${JSON.stringify(shown)}) leaves the ${view.width}x${view.height} window`);
  const largest = Math.min(view.height, view.width * 3 / 4);
  assert.ok(shown.height >= share * largest - slack,
            `${what}: the picture is ${shown.height.toFixed(1)} high, the window leaves room for ${largest}`);
  const covered = await page.evaluate((shown) => {
    const hits = [];
    for (let i = 0; i <= 8; ++i) {
      for (let j = 0; j <= 6; ++j) {
        const x = shown.left + 1 + (shown.width - 2) * i / 8;
        const y = shown.top + 1 + (shown.height - 2) * j / 6;
        const element = document.elementFromPoint(x, y);
        const on_picture = element && (element.id === shown.id || element.closest('#' + shown.id));
        if (!on_picture) {
          hits.push(`${Math.round(x)},${Math.round(y)}: ${element ? element.outerHTML.slice(0, 60) : 'nothing'}`);
        }
      }
    }
    return hits;
  }, shown);
  assert.deepEqual(covered, [], `${what}: something lies over the picture`);
}

// The touch controls that can be seen, by name, with their boxes.
function visible_controls(page) {
  return page.evaluate(() => Object.fromEntries(
    [...document.querySelectorAll('button[aria-label]')]
      .filter((button) => button.checkVisibility())
      .map((button) => {
        const box = button.getBoundingClientRect();
        return [button.getAttribute('aria-label'),
                {x: box.left + box.width / 2, y: box.top + box.height / 2, width: box.width, height: box.height}];
      })));
}

// Fingers on the touch screen, through the DevTools protocol, several at
// once.
class fingers {
  constructor(page) {
    this.page = page;
    this.down_at = new Map();
    this.next_id = 1;
  }

  async session() {
    this.cdp ??= await this.page.createCDPSession();
    return this.cdp;
  }

  // Puts a finger on the control named `name`; resolves to the finger.
  async press(name) {
    const control = (await visible_controls(this.page))[name];
    assert.ok(control, `no ${name} control to touch`);
    const finger = {x: control.x, y: control.y, id: this.next_id++};
    this.down_at.set(finger.id, finger);
    await (await this.session()).send('Input.dispatchTouchEvent',
                                      {type: 'touchStart', touchPoints: [...this.down_at.values()]});
    return finger.id;
  }

  async lift(id) {
    const finger = this.down_at.get(id);
    this.down_at.delete(id);
    await (await this.session()).send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: [finger]});
  }

  async tap(name, hold_ms = 60) {
    const id = await this.press(name);
    await pause(hold_ms);
    await this.lift(id);
  }
}

const phones = [
  {width: 360, height: 740, deviceScaleFactor: 2, hasTouch: true, isMobile: true},
  {width: 740, height: 360, deviceScaleFactor: 2, hasTouch: true, isMobile: true},
];

for (const viewport of phones) {
  const what = `a ${viewport.width}x${viewport.height} touch screen`;

  test(`${what}: the whole picture and every control, off the picture and thumb-sized`, test_timeout, async () => {
    const {page, errors} = await open_game(live.browser, live.address, {viewport});
    await assert_whole_picture_shown(page, what);
    const controls = await visible_controls(page);
    for (const name of [...control_names, 'Fullscreen']) {
      const control = controls[name];
      assert.ok(control, `${what}: no ${name} button`);
      assert.ok(control.width >= smallest_control_px && control.height >= smallest_control_px,
                `${what}: ${name} is ${control.width}x${control.height}`);
      assert.ok(control.x - control.width / 2 >= 0 && control.x + control.width / 2 <= viewport.width &&
                control.y - control.height / 2 >= 0 && control.y + control.height / 2 <= viewport.height,
                `${what}: ${name} lies outside the window`);
    }
    // Nothing scrolls, and a long press selects nothing.
    const scrollable = await page.evaluate(() => [document.documentElement.scrollWidth > window.innerWidth,
                                                  document.documentElement.scrollHeight > window.innerHeight]);
    assert.deepEqual(scrollable, [false, false], `${what}: the page scrolls`);
    const touch = new fingers(page);
    const finger = await touch.press('Jump');
    await pause(800);
    await touch.lift(finger);
    assert.equal(await page.evaluate(() => String(window.getSelection())), '', `${what}: a long press selected text`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${what}: the menu, the options screen and back, a super jump and a charged bolt, by touch alone`,
       test_timeout, async () => {
    const {page, errors} = await open_game(live.browser, live.address, {viewport});
    const touch = new fingers(page);

    await picture_after(page, () => touch.tap('Down'));
    await picture_after(page, () => touch.tap('Confirm'));
    assert_same_picture(await differences_from(page, 'options.png'), `${what}: the screen after Down, Confirm`);
    await picture_after(page, () => touch.tap('Back'));
    assert_same_picture(await differences_from(page, 'title.png'), `${what}: the screen after Back`);

    await picture_after(page, () => touch.tap('Confirm'));
    await frames(page, 25);
    await keep_picture(page);
    // The moves on exact frames (the probe's fingers on the same controls),
    // with three fingers down at once for the super jump.
    const finger = {jump: {control: 'Jump', finger: 101}, down: {control: 'Down', finger: 102},
                    right: {control: 'Right', finger: 103}};
    const touch_move = (move, way) => ({type: `pointer${way}`, ...finger[move]});
    await play_on_frames(page, super_jump_onto_ledge(touch_move), landing_frames);
    assert_on_ledge(await changed_box(page));

    // Held, Strike winds up and charges; let go, it throws a bolt that flies
    // off to the right along the hero's row, far from the hero: the press,
    // the release and a look at each of the 16 frames after it on exact
    // frames, so that a busy machine cannot let the bolt fly by unseen.
    const strike = {control: 'Strike', finger: 104};
    await play_on_frames(page, [
      {after: 0, events: [{type: 'pointerdown', ...strike}]},
      {after: 60, events: [{type: 'keep'}, {type: 'pointerup', ...strike}]},
      ...Array.from({length: 16}, () => ({after: 1, events: [{type: 'look', from_x: 300}]})),
    ]);
    const bolt = (await page.evaluate(() => window.sparkblade_probe.looks)).filter((box) => box.right >= 0);
    assert.ok(bolt.length >= 2, `${what}: no bolt flew (${JSON.stringify(bolt)})`);
    assert.ok(bolt.at(-1).right > bolt[0].right, `${what}: the bolt did not move right`);
    assert.ok(bolt.every((box) => box.bottom - box.top < 48), `${what}: more than a bolt changed`);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// Touch screens of every shape: 4:3 tablets either way round, phones held
// upright, and a tiny screen. The controls lie off the picture (on the tiny
// one they may lie over its corners, the picture kept as large as the
// screen), all of them on the screen, none on another, each ringed light and
// dark (against whatever lies behind, one ring stands out at least 3:1);
// held upright, they lie close under the picture.
const touch_screens = [
  {viewport: {width: 1024, height: 768}, share: 0.6},
  {viewport: {width: 768, height: 1024}, share: smallest_share},
  {viewport: {width: 360, height: 740}, share: smallest_share},
  {viewport: {width: 412, height: 915}, share: smallest_share},
  {viewport: {width: 800, height: 600}, share: 0.6},
  {viewport: {width: 1280, height: 800}, share: 0.8},
  {viewport: {width: 320, height: 240}, share: null},
];

// Held upright, the picture, the hint to turn the screen and the controls
// under them lie packed together: no empty band across the screen between
// any two of them wider than this.
const widest_band_px = 24;

// The widest empty band across the screen between the topmost and the
// bottommost of `boxes` ({y, height}, y at the middle).
function widest_band(boxes) {
  const spans = boxes.map((box) => [box.y - box.height / 2, box.y + box.height / 2]).sort((a, b) => a[0] - b[0]);
  let widest = 0;
  let bottom = spans[0][1];
  for (const [top, end] of spans.slice(1)) {
    widest = Math.max(widest, top - bottom);
    bottom = Math.max(bottom, end);
  }
  return widest;
}

// The contrast of two sRGB colours ("rgb(r, g, b)"), 1 to 21.
function contrast(a, b) {
  const luminance = (colour) => {
    const [r, g, b] = colour.match(/[\d.]+/g).slice(0, 3).map((value) => {
      const c = Number(value) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

for (const {viewport: size, share} of touch_screens) {
  const viewport = {...size, deviceScaleFactor: 1, hasTouch: true, isMobile: true};
  const what = `a ${size.width}x${size.height} touch screen`;
  test(`${what}: every control on the screen, off the picture and off each other, ringed to be seen`,
       test_timeout, async () => {
    const {page, errors} = await open_game(live.browser, live.address, {viewport});
    if (share !== null) {
      await assert_whole_picture_shown(page, what, share);
    }
    const controls = await visible_controls(page);
    const names = [...control_names, 'Up', 'Fullscreen', 'Help', 'Pause', 'Mute'];
    for (const name of names) {
      const control = controls[name];
      assert.ok(control, `${what}: no ${name} button`);
      assert.ok(control.x - control.width / 2 >= 0 && control.x + control.width / 2 <= size.width &&
                control.y - control.height / 2 >= 0 && control.y + control.height / 2 <= size.height,
                `${what}: ${name} lies outside the window`);
    }
    const overlaps = [];
    const shown = Object.entries(controls);
    for (const [i, [a, box_a]] of shown.entries()) {
      for (const [b, box_b] of shown.slice(i + 1)) {
        if (Math.abs(box_a.x - box_b.x) < (box_a.width + box_b.width) / 2 &&
            Math.abs(box_a.y - box_b.y) < (box_a.height + box_b.height) / 2) {
          overlaps.push(`${a} and ${b}`);
        }
      }
    }
    assert.deepEqual(overlaps, [], `${what}: controls lie on each other`);
    if (size.height > size.width) {
      const picture = await shown_picture(page);
      const hint = await page.$eval('#turn', (element) => {
        const box = element.getBoundingClientRect();
        return element.checkVisibility() ? [{y: box.top + box.height / 2, height: box.height}] : [];
      });
      const band = widest_band([...shown.map(([, box]) => box), ...hint,
                                {y: picture.top + picture.height / 2, height: picture.height}]);
      assert.ok(band <= widest_band_px, `${what}: an empty band ${band} px high lies among the picture and controls`);
    }
    const rings = await page.evaluate(() => [...document.querySelectorAll('.pad button')].map((button) => {
      const style = getComputedStyle(button);
      return {border: style.borderTopColor, shadow: style.boxShadow};
    }));
    for (const {border, shadow} of rings) {
      const dark = shadow.match(/rgba?\([^)]*\)/)?.[0] ?? 'rgba(0, 0, 0, 0)';
      assert.ok(!/rgba/.test(border) && !/rgba/.test(dark), `${what}: a see-through ring (${border}, ${dark})`);
      assert.ok(contrast(border, dark) >= 9, `${what}: rings ${border} and ${dark} differ by ${contrast(border, dark)}:1`);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// In windows too small for the buttons beside a full picture, the picture
// stays in the middle of the window where the buttons leave room for it.
test('the picture is centred in small windows', test_timeout, async () => {
  for (const size of [{width: 853, height: 480}, {width: 1000, height: 600}, {width: 640, height: 360}]) {
    const {page, errors} = await open_game(live.browser, live.address, {viewport: size});
    const what = `a ${size.width}x${size.height} window`;
    await assert_whole_picture_shown(page, what);
    const shown = await shown_picture(page);
    const bar = await page.$eval('#bar', (element) => element.getBoundingClientRect().left);
    const off_centre = shown.left + shown.width / 2 - size.width / 2;
    const room = bar - shown.width - 8;
    // Centred, or as near as the buttons let it be.
    assert.ok(Math.abs(off_centre) <= 1 || Math.abs(shown.left - Math.min(room, (size.width - shown.width) / 2)) <= 1,
              `${what}: the picture lies from x = ${shown.left} to ${shown.left + shown.width}, buttons from ${bar}`);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('a desktop window shows no touch controls, and keeps its buttons off the picture', test_timeout, async () => {
  const viewport = {width: 1280, height: 800};
  const {page, errors} = await open_game(live.browser, live.address, {viewport});
  const controls = await visible_controls(page);
  for (const name of control_names) {
    assert.equal(controls[name], undefined, `a ${name} button on a desktop`);
  }
  assert.ok(controls.Fullscreen, 'no Fullscreen button');
  await assert_whole_picture_shown(page, 'a 1280x800 window');
  assert.deepEqual(errors, []);
  await page.close();
});

// The picture chosen for each window (CSS pixels) and display scale:
// `whole`, a whole number of device pixels per game pixel, or `smooth`, a
// whole-number enlargement finished by one smooth step, and its size in
// device pixels.
const windows = [
  {width: 1920, height: 950, scale: 1, mode: 'smooth', size: [1267, 950]},
  {width: 1920, height: 1080, scale: 1, mode: 'smooth', size: [1440, 1080]},
  {width: 1920, height: 1080, scale: 1.25, mode: 'smooth', size: [1800, 1350]},
  {width: 1920, height: 1080, scale: 1.5, mode: 'smooth', size: [2160, 1620]},
  {width: 1920, height: 1080, scale: 2, mode: 'smooth', size: [2880, 2160]},
  {width: 3840, height: 2160, scale: 1, mode: 'smooth', size: [2880, 2160]},
  {width: 700, height: 400, scale: 1, mode: 'smooth', size: [533, 400]},
  {width: 1366, height: 768, scale: 1.25, mode: 'whole', size: [1280, 960]},
  {width: 1600, height: 1000, scale: 1, mode: 'whole', size: [1280, 960]},
  {width: 1600, height: 1000, scale: 2, mode: 'whole', size: [2560, 1920]},
  // With WebGL on a graphics card, the shader scales the picture instead of
  // the canvas (this browser's WebGL is software, let through here).
  {width: 3840, height: 2160, scale: 1, mode: 'smooth', size: [2880, 2160], gpu: true},
  {width: 1920, height: 1080, scale: 1.5, mode: 'smooth', size: [2160, 1620], gpu: true},
  {width: 700, height: 400, scale: 1, mode: 'smooth', size: [533, 400], gpu: true},
];

// Makes the browser's WebGL, drawn in software, pass for a graphics card's.
function as_if_on_a_gpu() {
  const get_parameter = WebGLRenderingContext.prototype.getParameter;
  WebGLRenderingContext.prototype.getParameter = function(name) {
    const names = this.getExtension('WEBGL_debug_renderer_info');
    return names && name === names.UNMASKED_RENDERER_WEBGL ? 'a graphics card' : get_parameter.call(this, name);
  };
}

// Holds the shown picture, as the screen shows it, to the game's canvas:
// where the picture is a whole number of device pixels per game pixel, every
// game pixel must be an even block of exactly its colour; where it is scaled
// smoothly, every device pixel that lies inside one game pixel must have its
// colour, and one that straddles two must blend them by how much of each it
// covers (a blur would spoil the first, uneven pixels the second). Returns
// the faults found, at most a few.
async function pixel_faults(page, shown) {
  const screenshot = await page.screenshot({encoding: 'base64'});
  return page.evaluate(async (screenshot, shown) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + screenshot;
    await image.decode();
    const ratio = window.devicePixelRatio;
    const left = Math.round(shown.left * ratio);
    const top = Math.round(shown.top * ratio);
    const width = Math.round(shown.width * ratio);
    const height = Math.round(shown.height * ratio);
    const screen = new OffscreenCanvas(image.width, image.height).getContext('2d');
    screen.drawImage(image, 0, 0);
    const seen = screen.getImageData(left, top, width, height).data;
    const canvas = document.getElementById('canvas');
    const game = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const scale_across = width / canvas.width;
    const scale_down = height / canvas.height;
    const tolerance = 2;
    const faults = [];
    const game_colour = (gx, gy) => {
      const i = 4 * (gy * canvas.width + gx);
      return [game[i], game[i + 1], game[i + 2]];
    };
    // The game pixel a device pixel lies in, or the two it straddles and
    // how much of the second one it covers.
    const span = (d, scale, game_size) => {
      const first = Math.floor(d / scale);
      const last = Math.min(Math.ceil((d + 1) / scale) - 1, game_size - 1);
      return {first, last, second_share: d + 1 - (first + 1) * scale};
    };
    for (let dy = 0; dy < height && faults.length < 5; ++dy) {
      const sy = span(dy, scale_down, canvas.height);
      for (let dx = 0; dx < width && faults.length < 5; ++dx) {
        const sx = span(dx, scale_across, canvas.width);
        const i = 4 * (dy * width + dx);
        const pixel = [seen[i], seen[i + 1], seen[i + 2]];
        const at = `device pixel ${dx},${dy}`;
        if (sx.first === sx.last && sy.first === sy.last) {
          const expected = game_colour(sx.first, sy.first);
          if (pixel.some((value, c) => Math.abs(value - expected[c]) > tolerance)) {
            faults.push(`${at} is ${pixel}, game pixel ${sx.first},${sy.first} is ${expected}`);
          }
        } else if ((sx.first === sx.last) !== (sy.first === sy.last)) {
          const across = sx.first !== sx.last;
          const a = across ? game_colour(sx.first, sy.first) : game_colour(sx.first, sy.first);
          const b = across ? game_colour(sx.last, sy.first) : game_colour(sx.first, sy.last);
          const share = across ? sx.second_share : sy.second_share;
          let channel = 0;
          for (let c = 1; c < 3; ++c) {
            if (Math.abs(b[c] - a[c]) > Math.abs(b[channel] - a[channel])) {
              channel = c;
            }
          }
          if (pixel.some((value, c) => value < Math.min(a[c], b[c]) - tolerance ||
                                       value > Math.max(a[c], b[c]) + tolerance)) {
            faults.push(`${at} is ${pixel}, not between ${a} and ${b}`);
          } else if (Math.abs(b[channel] - a[channel]) >= 48) {
            const blend = (pixel[channel] - a[channel]) / (b[channel] - a[channel]);
            if (Math.abs(blend - share) > 0.2) {
              faults.push(`${at} blends ${blend.toFixed(2)} of the next game pixel, covering ${share.toFixed(2)}`);
            }
          }
        }
      }
    }
    return faults;
  }, screenshot, shown);
}

for (const row of windows) {
  const what = `${row.width}x${row.height} at ${row.scale * 100} %${row.gpu ? ' with WebGL on a GPU' : ''}`;
  test(`${what}: a ${row.mode} picture of ${row.size.join('x')} device pixels, whole and sharp`, test_timeout,
       async () => {
    const viewport = {width: row.width, height: row.height, deviceScaleFactor: row.scale};
    const {page, errors} = await open_game(live.browser, live.address,
                                           {viewport, before: row.gpu ? as_if_on_a_gpu : null});
    const shown = await shown_picture(page);
    assert.equal(shown.id, row.mode === 'whole' ? 'screen' : 'display', `${what}: the way the picture is scaled`);
    if (row.mode === 'smooth') {
      // Scaled by WebGL's shader where the browser has it on a GPU, else on a canvas.
      const scaler = await page.evaluate(() => (HTMLCanvasElement.prototype.getContext.call(
        document.getElementById('display'), '2d') ? 'canvas' : 'webgl'));
      assert.equal(scaler, row.gpu ? 'webgl' : 'canvas', `${what}: the scaler`);
    }
    assert.deepEqual([shown.width, shown.height].map((side) => Math.round(side * row.scale)), row.size,
                     `${what}: the picture's size in device pixels`);
    await assert_whole_picture_shown(page, what);
    if (Number.isInteger(row.scale) && row.size[0] >= 640) {
      assert.deepEqual(await pixel_faults(page, shown), [], `${what}: the pixels on the screen`);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test('a window that changes size or display scale gets the picture for its new size', test_timeout, async () => {
  const {page, errors} = await open_game(live.browser, live.address, {viewport: {width: 700, height: 400}});
  assert.equal((await shown_picture(page)).height, 400);
  await page.setViewport({width: 1600, height: 1000});
  await page.waitForFunction(() => document.getElementById('screen').getBoundingClientRect().height === 960 &&
                                   document.getElementById('display').hidden, {timeout: 5000});
  await assert_whole_picture_shown(page, 'the window made 1600x1000');
  assert.deepEqual(await pixel_faults(page, await shown_picture(page)), []);
  // Moved to a screen at 125 %: 2.6 device pixels per game pixel from the
  // next picture on.
  await page.setViewport({width: 1600, height: 1000, deviceScaleFactor: 1.25});
  await press(page, 'ArrowDown');
  await page.waitForFunction(() => !document.getElementById('display').hidden &&
                                   Math.round(document.getElementById('display').getBoundingClientRect().width *
                                              window.devicePixelRatio) === 1667, {timeout: 5000});
  await assert_whole_picture_shown(page, 'the window moved to a screen at 125 %');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the Fullscreen button takes the page to the full screen and back', test_timeout, async () => {
  const {page, errors} = await open_game(live.browser, live.address, {viewport: {width: 1024, height: 700}});
  // The button shows its state once the page hears the change, which the
  // browser announces a little after the full screen itself is taken or left.
  const fullscreen_shown = (on) => page.waitForFunction(
    (on) => (document.fullscreenElement === document.documentElement) === on &&
            document.getElementById('fullscreen').getAttribute('aria-pressed') === String(on),
    {timeout: 5000}, on);
  await page.click('button[aria-label="Fullscreen"]');
  await fullscreen_shown(true);
  await page.click('button[aria-label="Fullscreen"]');
  await fullscreen_shown(false);
  assert.equal(await page.evaluate(() => document.fullscreenElement), null);
  assert.deepEqual(errors, []);
  await page.close();
});
