// The game's platform in a browser: what the browser's built-in SDL does not
// do the way the desktop library does. Linked with --js-library; its functions
// take the place of the built-in ones of the same name.
mergeInto(LibraryManager.library, {
  // SDL 1.2's event numbers, which the game's units are compiled against
  // (event_numbers.h), by the browser SDL's numbers.
  $web_event_numbers: {
    0x100: 12,   // quit
    0x300: 2,    // key pressed
    0x301: 3,    // key released
  },

  // How long the game may poll an empty queue before the browser gets a turn.
  $web_poll_budget_ms: 4,
  $web_poll: {
    idle_since: -1,   // when the present run of empty polls began, -1: none
  },

  // Gives the browser a turn (events, drawing, sound) and resumes the game
  // `ms` milliseconds later; `result` is what the interrupted call returns.
  $web_yield__deps: ['$safeSetTimeout', '$web_poll'],
  $web_yield: function(ms, result) {
    web_poll.idle_since = -1;
    return Asyncify.handleSleep(function(wake_up) {
      safeSetTimeout(function() { wake_up(result); }, ms);
    });
  },

  SDL_Delay__deps: ['$web_yield'],
  SDL_Delay: function(ms) {
    web_yield(ms, 0);
  },

  // The desktop game never sees a held key's repeats, nor any event other
  // than keys and the close request numbered as SDL 1.2 numbers them. A game
  // loop that polls without pausing would freeze the tab: once the queue has
  // been found empty for a few milliseconds the browser gets a turn.
  SDL_PollEvent__deps: ['$SDL', '$web_event_numbers', '$web_poll', '$web_poll_budget_ms',
                        '$web_yield'],
  SDL_PollEvent: function(ptr) {
    if (Asyncify.state === Asyncify.State.Rewinding) {
      // The game resumes from a turn this call gave the browser: the call
      // must end as it began, returning no event.
      return web_yield(0, 0);
    }
    SDL.events = SDL.events.filter(function(event) {
      return !(typeof event == 'object' && event.type == 'keydown' && event.repeat);
    });
    if (SDL.pollEvent(ptr)) {
      web_poll.idle_since = -1;
      var type = {{{ makeGetValue('ptr', 0, 'i32') }}};
      var renumbered = web_event_numbers[type];
      {{{ makeSetValue('ptr', 0, 'renumbered === undefined ? 0xffff : renumbered', 'i32') }}};
      return 1;
    }
    var now = performance.now();
    if (web_poll.idle_since < 0) {
      web_poll.idle_since = now;
    } else if (now - web_poll.idle_since >= web_poll_budget_ms) {
      return web_yield(0, 0);
    }
    return 0;
  },

  // The desktop library's message for a file it cannot open; the browser's
  // image loader sets none.
  IMG_Load__deps: ['IMG_Load_RW', 'SDL_RWFromFile', '$web_set_error'],
  IMG_Load: function(filename) {
    var path = UTF8ToString(filename);
    if (!FS.analyzePath(path).exists) {
      web_set_error("Couldn't open " + path);
      return 0;
    }
    var rwops = _SDL_RWFromFile(filename, 0);
    var image = _IMG_Load_RW(rwops, 1);
    if (!image) {
      web_set_error('Unsupported image format');
    }
    return image;
  },

  $web_set_error__deps: ['$SDL'],
  $web_set_error: function(text) {
    if (SDL.errorMessage) {
      _free(SDL.errorMessage);
    }
    SDL.errorMessage = allocateUTF8(text);
  },

  // Sets up what the page needs from the game: its effects played without
  // the browser SDL's panner (which takes a mono effect 3 dB down; the desktop
  // mixer plays it at full level on both sides), and a way to let sound start
  // once the player has pressed a key.
  web_platform_start__deps: ['$SDL'],
  web_platform_start: function() {
    SDL.playWebAudio = function(audio) {
      if (!audio || audio.webAudioNode || !SDL.webAudioAvailable()) {
        return;
      }
      var web_audio = audio.resource.webAudio;
      audio.paused = false;
      if (!web_audio.decodedBuffer) {
        web_audio.onDecodeComplete.push(function() {
          if (!audio.paused) {
            SDL.playWebAudio(audio);
          }
        });
        return;
      }
      var context = SDL.audioContext;
      audio.webAudioNode = context.createBufferSource();
      audio.webAudioNode.buffer = web_audio.decodedBuffer;
      audio.webAudioNode.loop = audio.loop;
      audio.webAudioNode.onended = function() { audio.onended(); };
      audio.webAudioGainNode = context.createGain();
      audio.webAudioGainNode.gain.value = audio.volume;
      audio.webAudioNode.connect(audio.webAudioGainNode);
      audio.webAudioGainNode.connect(context.destination);
      audio.webAudioNode.start(0, audio.currentPosition);
      audio.startTime = context.currentTime - audio.currentPosition;
    };
    Module['resumeSound'] = function() {
      if (SDL.audioContext && SDL.audioContext.state == 'suspended') {
        SDL.audioContext.resume();
      }
    };
    Module['soundContext'] = function() { return SDL.audioContext; };
  },

  // Tunes: the module player renders a whole tune, a block at a time, into
  // one buffer that Web Audio plays.
  $web_tunes: {
    list: [],        // per tune: {blocks: [Float32Array, ...] per channel, frames, buffer}
    playing: null,   // the source node of the tune now playing
  },

  web_tune_create__deps: ['$web_tunes'],
  web_tune_create: function() {
    web_tunes.list.push({blocks: [[], []], frames: 0, buffer: null});
    return web_tunes.list.length - 1;
  },

  // Appends `frames` interleaved stereo 16-bit frames from `samples`.
  web_tune_append__deps: ['$web_tunes'],
  web_tune_append: function(tune, samples, frames) {
    var entry = web_tunes.list[tune];
    var left = new Float32Array(frames);
    var right = new Float32Array(frames);
    var base = samples >> 1;
    for (var i = 0; i < frames; ++i) {
      left[i] = HEAP16[base + 2 * i] / 32768;
      right[i] = HEAP16[base + 2 * i + 1] / 32768;
    }
    entry.blocks[0].push(left);
    entry.blocks[1].push(right);
    entry.frames += frames;
  },

  // Makes the rendered blocks one buffer at the mixer's rate; false when the
  // browser has no Web Audio or the tune rendered nothing.
  web_tune_finish__deps: ['$web_tunes', '$SDL'],
  web_tune_finish: function(tune, rate) {
    var entry = web_tunes.list[tune];
    if (!SDL.audioContext || entry.frames == 0) {
      return 0;
    }
    entry.buffer = SDL.audioContext.createBuffer(2, entry.frames, rate);
    for (var channel = 0; channel < 2; ++channel) {
      var data = entry.buffer.getChannelData(channel);
      var at = 0;
      entry.blocks[channel].forEach(function(block) {
        data.set(block, at);
        at += block.length;
      });
    }
    entry.blocks = null;
    return 1;
  },

  web_tune_play__deps: ['$web_tunes', '$SDL', 'web_tune_halt'],
  web_tune_play: function(tune) {
    _web_tune_halt();
    var entry = web_tunes.list[tune];
    var node = SDL.audioContext.createBufferSource();
    node.buffer = entry.buffer;
    node.connect(SDL.audioContext.destination);
    node.onended = function() {
      if (web_tunes.playing === node) {
        web_tunes.playing = null;
      }
    };
    web_tunes.playing = node;
    node.start();
  },

  web_tune_playing__deps: ['$web_tunes'],
  web_tune_playing: function() {
    return web_tunes.playing !== null ? 1 : 0;
  },

  web_tune_halt__deps: ['$web_tunes'],
  web_tune_halt: function() {
    var node = web_tunes.playing;
    if (node !== null) {
      web_tunes.playing = null;
      node.onended = null;
      node.stop();
    }
  },
});
