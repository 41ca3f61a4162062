// Runs in the game's page before anything else: records when the game starts
// each picture (every one begins by clearing the whole canvas), every value
// the loading bar shows, and every game the page makes (weakly, so that the
// test can tell whether an ended one is let go), and taps every sound on its
// way to the speakers: what reaches them and when, and what the game queued
// (how loud each effect and tune is, however late a busy page plays it).
(() => {
  const probe = {pictures: [], taps: [], progress: [], games: [], due: [], looks: []};
  window.sparkblade_probe = probe;

  // The game's picture as it stands, and the box of the pixels that differ
  // from the kept one right of x = `from_x`; a box with right = -1 when
  // none differ.
  let kept_picture = null;
  const picture_now = () => {
    const canvas = document.getElementById('canvas');
    return canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  };
  probe.keep_picture = () => {
    kept_picture = picture_now();
  };
  probe.changed_box = (from_x) => {
    const canvas = document.getElementById('canvas');
    const now = picture_now();
    const box = {left: canvas.width, right: -1, top: canvas.height, bottom: -1};
    for (let y = 0; y < canvas.height; ++y) {
      for (let x = from_x; x < canvas.width; ++x) {
        const i = 4 * (y * canvas.width + x);
        if (kept_picture[i] !== now[i] || kept_picture[i + 1] !== now[i + 1] ||
            kept_picture[i + 2] !== now[i + 2]) {
          box.left = Math.min(box.left, x);
          box.right = Math.max(box.right, x);
          box.top = Math.min(box.top, y);
          box.bottom = Math.max(box.bottom, y);
        }
      }
    }
    return box;
  };

  // Input on exact frames. `schedule(steps)` queues steps, each `after`
  // pictures past the step before it (the first past the present picture),
  // and returns the picture at which the last is sent. A due step's events
  // are sent as the game starts that picture, so the game reads them at its
  // next frame's poll however late a message from the test would arrive on a
  // busy machine. An event is {type: 'keydown'|'keyup', key_code} for the
  // keyboard, {type: 'pad', ...} for the pad (see plug_pad),
  // {type: 'pointerdown'|'pointerup', control, finger} for a
  // finger on the touch control of that name, {type: 'keep'} to keep the
  // picture, or {type: 'look', from_x} to add the box changed since then to
  // `looks`. At a picture's start the canvas still holds the frame before it,
  // whole.
  probe.schedule = (steps) => {
    let at = probe.pictures.length;
    for (const step of steps) {
      at += step.after;
      probe.due.push({at, events: step.events});
    }
    return at;
  };

  // A pad in the standard layout, plugged in by `plug_pad()`; an event
  // {type: 'pad', button, pressed} or {type: 'pad', axis, value} moves it.
  probe.pad = {
    index: 0, id: 'probe pad', connected: true, mapping: 'standard', timestamp: 0,
    buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0})),
    axes: [0, 0, 0, 0],
  };
  probe.plug_pad = () => {
    Object.defineProperty(navigator, 'getGamepads', {configurable: true, value: () => [probe.pad, null, null, null]});
    window.dispatchEvent(new Event('gamepadconnected'));
  };

  function send(event) {
    if (event.type === 'pad') {
      if (event.button !== undefined) {
        probe.pad.buttons[event.button] = {pressed: event.pressed, touched: event.pressed, value: event.pressed ? 1 : 0};
      } else {
        probe.pad.axes[event.axis] = event.value;
      }
      return;
    }
    if (event.type === 'keep') {
      probe.keep_picture();
      return;
    }
    if (event.type === 'look') {
      probe.looks.push(probe.changed_box(event.from_x));
      return;
    }
    if (event.key_code !== undefined) {
      const key = new KeyboardEvent(event.type, {bubbles: true, cancelable: true});
      Object.defineProperty(key, 'keyCode', {value: event.key_code});
      document.dispatchEvent(key);
      return;
    }
    const control = document.querySelector(`.pad button[aria-label="${event.control}"]`);
    const box = control.getBoundingClientRect();
    control.dispatchEvent(new PointerEvent(event.type, {
      bubbles: true, cancelable: true, pointerId: event.finger, pointerType: 'touch',
      clientX: box.x + box.width / 2, clientY: box.y + box.height / 2,
    }));
  }

  function send_what_is_due() {
    while (probe.due.length > 0 && probe.due[0].at <= probe.pictures.length) {
      probe.due.shift().events.forEach(send);
    }
  }

  // The loading box as the game starts its first picture, noted here rather
  // than looked for by the test: on a starved page the moment between the
  // art coming in and the first picture can pass between two of its looks.
  // When the browser had each file (`responseEnd`, null if not yet), and how
  // the box looked.
  probe.first_picture = null;
  const resource_end = (pattern) =>
    performance.getEntriesByType('resource').find((entry) => pattern.test(entry.name))?.responseEnd ?? null;
  const note_loading_box = () => {
    const screen = document.getElementById('screen');
    probe.first_picture = {
      background: getComputedStyle(screen).backgroundImage, visible: screen.checkVisibility(),
      art_ms: resource_end(/\/title\.png$/), media_ms: resource_end(/sparkblade\.data/),
    };
  };

  const fill_rect = CanvasRenderingContext2D.prototype.fillRect;
  CanvasRenderingContext2D.prototype.fillRect = function(x, y, width, height) {
    if (x === 0 && y === 0 && width === this.canvas.width && height === this.canvas.height) {
      if (probe.pictures.length === 0) {
        note_loading_box();
      }
      probe.pictures.push(performance.now());
      send_what_is_due();
    }
    return fill_rect.call(this, x, y, width, height);
  };

  // The seconds of a tune's opening that its level is measured over.
  const opening_seconds = 3;

  // A sound's energy: the sum of squares over both channels, in all and over
  // its opening (the `opening_seconds` after its first sample that is not
  // silent).
  const loudness = () => ({energy: 0, frames: 0, first_sound: -1, opening_energy: 0, opening_frames: 0});
  function count(record, left, right, rate, gain = 1) {
    const opening_limit = opening_seconds * rate;
    for (let i = 0; i < left.length; ++i) {
      const power = gain * gain * (left[i] * left[i] + right[i] * right[i]);
      record.energy += power;
      if (record.first_sound < 0 && power > 0) {
        record.first_sound = record.frames;
      }
      if (record.first_sound >= 0 && record.opening_frames < opening_limit) {
        record.opening_energy += power;
        record.opening_frames += 1;
      }
      record.frames += 1;
    }
  }

  function make_tap(context, buffer) {
    const node = context.createScriptProcessor(4096, 2, 2);
    const tap = {
      seconds: buffer ? buffer.duration : null,   // null: no single buffer feeds it
      rate: context.sampleRate,
      ...loudness(),   // as it reaches the speakers
      // What the sounds queued through this stage hold, in the order they
      // were queued, however late a busy page lets them reach the speakers;
      // and how many began before the one before them ended.
      queued: {...loudness(), end: null, overlaps: 0},
    };
    node.onaudioprocess = (event) => {
      const left = event.inputBuffer.getChannelData(0);
      const right = event.inputBuffer.getChannelData(1);
      event.outputBuffer.getChannelData(0).set(left);
      event.outputBuffer.getChannelData(1).set(right);
      count(tap, left, right, tap.rate);
    };
    node.is_tap = true;
    probe.taps.push(tap);
    return {node, tap};
  }

  // The page's output stage (its volume) is the one gain stage that feeds
  // the speakers themselves; what feeds it is tapped as if it were them.
  probe.outputs = [];
  const to_speakers = (target) => target instanceof AudioDestinationNode || target.is_output === true;
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function(target, ...rest) {
    if (this instanceof GainNode && target instanceof AudioDestinationNode) {
      this.is_output = true;
      probe.outputs.push(new WeakRef(this));
      return connect.call(this, target, ...rest);
    }
    if (this instanceof AudioBufferSourceNode && !to_speakers(target)) {
      target.played_buffer = this.buffer;
      this.stage = target;
    }
    if (to_speakers(target) && !this.is_tap) {
      const {node, tap} = make_tap(target.context, this.buffer || this.played_buffer);
      this.tap = tap;
      connect.call(this, node);
      connect.call(node, target);
      return target;
    }
    return connect.call(this, target, ...rest);
  };

  // Every sound played through a stage (a tune's blocks, an effect) is
  // counted into its tap's `queued` as it starts: from its start offset, times
  // the stage's gain.
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function(when = 0, offset = 0, ...rest) {
    const tap = this.stage && this.stage.tap;
    if (tap && this.buffer) {
      const queued = tap.queued;
      const buffer = this.buffer;
      const from = Math.round(offset * buffer.sampleRate);
      const left = buffer.getChannelData(0).subarray(from);
      const right = buffer.numberOfChannels > 1 ? buffer.getChannelData(1).subarray(from) : left;
      const gain = this.stage.gain ? this.stage.gain.value : 1;
      count(queued, left, right, buffer.sampleRate, gain);
      if (queued.end !== null && when < queued.end - 1 / buffer.sampleRate) {
        queued.overlaps += 1;
      }
      queued.end = when + left.length / buffer.sampleRate;
    }
    return start.call(this, when, offset, ...rest);
  };

  // Every value the loading bar shows, with the bytes of the big files the
  // page had read when it showed it (`progress_bytes`, decoded: the page
  // reads nothing else through a stream); and, for each part of them it
  // read, whether the bar changed before the next part (`parts_shown`): a
  // new value, or the bar made unknown while a file's size is unknown.
  probe.bytes_in = 0;
  probe.progress_bytes = [];
  probe.parts_shown = [];
  const read = ReadableStreamDefaultReader.prototype.read;
  ReadableStreamDefaultReader.prototype.read = function(...args) {
    return read.apply(this, args).then((part) => {
      if (!part.done) {
        probe.bytes_in += part.value.length;
        probe.parts_shown.push(false);
      }
      return part;
    });
  };
  const note_bar_change = () => {
    if (probe.parts_shown.length > 0) {
      probe.parts_shown[probe.parts_shown.length - 1] = true;
    }
  };
  const remove_attribute = Element.prototype.removeAttribute;
  Element.prototype.removeAttribute = function(name) {
    if (this instanceof HTMLProgressElement && name === 'value') {
      note_bar_change();
    }
    return remove_attribute.call(this, name);
  };
  const progress_value = Object.getOwnPropertyDescriptor(HTMLProgressElement.prototype, 'value');
  Object.defineProperty(HTMLProgressElement.prototype, 'value', {
    configurable: true,
    get() {
      return progress_value.get.call(this);
    },
    set(value) {
      progress_value.set.call(this, value);
      probe.progress.push(progress_value.get.call(this));
      probe.progress_bytes.push(probe.bytes_in);
      note_bar_change();
    },
  });

  // The game's factory, wrapped as the game's script defines it. A page
  // opened with #missing=PATH loses that file from the packed media before
  // the game starts, as if the site had been published without it.
  const missing = new URLSearchParams(location.hash.slice(1)).get('missing');
  let factory;
  Object.defineProperty(window, 'create_sparkblade', {
    configurable: true,
    get: () => factory,
    set: (make_game) => {
      factory = (options) => {
        probe.games.push(new WeakRef(options));
        if (missing) {
          const initialized = options.onRuntimeInitialized;
          options.onRuntimeInitialized = () => {
            options.FS.unlink('/' + missing);
            initialized?.();
          };
        }
        return make_game(options);
      };
    },
  });
})();
