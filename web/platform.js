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

  // The page's pause: while it lasts, the game stays in the sleep it is in
  // (every frame and every poll ends in one), so it runs no frame and
  // resumes where it stopped; its sound clock stands still too.
  $web_pause: {
    paused: false,
    held: [],   // the game's wake-up, held while paused
  },

  // When the game last got the page back from the browser: its start-up
  // gives the browser a turn once it has held the page this long.
  $web_turn: {
    since: 0,
  },
  $web_turn_budget_ms: 15,

  // Gives the browser a turn (events, drawing, sound) and resumes the game
  // `ms` milliseconds later, or when the pause ends; `result` is what the
  // interrupted call returns.
  $web_yield__deps: ['$safeSetTimeout', '$web_poll', '$web_pause', '$web_turn'],
  $web_yield: function(ms, result) {
    web_poll.idle_since = -1;
    return Asyncify.handleSleep(function(wake_up) {
      var resume = function() {
        web_turn.since = performance.now();
        wake_up(result);
      };
      safeSetTimeout(function() {
        if (web_pause.paused) {
          web_pause.held.push(resume);
        } else {
          resume();
        }
      }, ms);
    });
  },

  // Loading the pictures and tunes one after another would freeze the page
  // for as long as they all take: between two of them the browser gets a
  // turn whenever the game has held the page for the budget. Nothing of the
  // game runs meanwhile, so it starts the same, only in several steps.
  web_startup_turn__async: true,
  web_startup_turn__deps: ['$web_yield', '$web_turn', '$web_turn_budget_ms'],
  web_startup_turn: function() {
    if (Asyncify.state === Asyncify.State.Rewinding ||
        performance.now() - web_turn.since >= web_turn_budget_ms) {
      web_yield(0, 0);
    }
  },

  // Where every sound goes on its way to the speakers: one gain stage per
  // sound clock, the page's volume (0 when muted).
  $web_output: {
    node: null,
    level: 1,
  },
  $web_output_node__deps: ['$web_output', '$SDL'],
  $web_output_node: function() {
    var context = SDL.audioContext;
    if (web_output.node === null || web_output.node.context !== context) {
      web_output.node = context.createGain();
      web_output.node.gain.value = web_output.level;
      web_output.node.connect(context.destination);
    }
    return web_output.node;
  },

  // Both may sleep (Asyncify): newer emscripten learns it from __async,
  // older ones from ASYNCIFY_IMPORTS on the link line.
  SDL_Delay__async: true,
  SDL_Delay__deps: ['$web_yield'],
  SDL_Delay: function(ms) {
    web_yield(ms, 0);
  },

  // The desktop game never sees a held key's repeats, nor any event other
  // than keys and the close request numbered as SDL 1.2 numbers them. A game
  // loop that polls without pausing would freeze the tab: once the queue has
  // been found empty for a few milliseconds the browser gets a turn.
  SDL_PollEvent__async: true,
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

  // The game has finished a picture: the page may show it (when it scales
  // the picture itself, it copies it from the game's canvas now).
  SDL_Flip: function(surface) {
    if (Module['onPicture']) {
      Module['onPicture']();
    }
  },

  // Sets up what the page needs from the game: its effects played without
  // the browser SDL's panner (which takes a mono effect 3 dB down; the desktop
  // mixer plays it at full level on both sides), a way to let sound start
  // once the player has pressed a key, and a way to press and release keys
  // (the page's touch controls) that reaches the game as a keyboard does.
  web_platform_start__deps: ['$SDL', '$web_output', '$web_output_node', '$web_pause', '$web_turn'],
  web_platform_start: function() {
    web_turn.since = performance.now();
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
      audio.webAudioGainNode.connect(web_output_node());
      audio.webAudioNode.start(0, audio.currentPosition);
      audio.startTime = context.currentTime - audio.currentPosition;
    };
    Module['resumeSound'] = function() {
      if (SDL.audioContext && SDL.audioContext.state == 'suspended' && !web_pause.paused) {
        SDL.audioContext.resume();
      }
    };
    if (typeof Module['soundLevel'] == 'number') {
      web_output.level = Module['soundLevel'];
    }
    // The page's volume, 0 to 1 (0: muted).
    Module['setSoundLevel'] = function(level) {
      web_output.level = level;
      if (web_output.node !== null) {
        web_output.node.gain.value = level;
      }
    };
    // Pauses or resumes the game's frames and its sound.
    Module['setPaused'] = function(paused) {
      if (paused === web_pause.paused) {
        return;
      }
      web_pause.paused = paused;
      var context = SDL.audioContext;
      if (paused) {
        if (context && context.state == 'running') {
          context.suspend();
        }
        return;
      }
      if (context && context.state == 'suspended') {
        context.resume();
      }
      var held = web_pause.held;
      web_pause.held = [];
      held.forEach(function(wake_up) { wake_up(); });
    };
    Module['soundContext'] = function() { return SDL.audioContext; };
    // The page listens to the keyboard and hands the game only its own keys
    // (the game's runtime is given a key target no key reaches).
    Module['receiveKey'] = function(event) { SDL.receiveEvent(event); };
    // `type` is 'keydown' or 'keyup', `key_code` the browser's number for the
    // key (37 for the left arrow); the event takes the keyboard's way in.
    Module['sendKey'] = function(type, key_code) {
      SDL.receiveEvent({
        type: type, keyCode: key_code, repeat: false, location: 0,
        preventDefault: function() {},
      });
    };
  },

  // Tunes: the module player (music.cpp) renders the tune that plays a block
  // at a time; the blocks are queued back to back through one gain stage per
  // play, a couple of seconds ahead of what the speakers play.
  $web_tune: {
    stage: null,        // the present play's way to the speakers, null when none
    next_start: 0,      // the sound clock's time at which the next block starts
    rendering: false,   // whether the player has more blocks to give
    sources: [],        // queued blocks that have not ended
    timer: null,
  },
  $web_tune_ahead_seconds: 2,
  $web_tune_first_seconds: 0.5,   // rendered at once when a tune starts
  $web_tune_fill_ms: 100,
  // The most one fill renders: the queue grows to its length a few fills
  // after the start, and no fill holds the page long.
  $web_tune_fill_most_seconds: 0.4,

  web_sound_rate__deps: ['$SDL'],
  web_sound_rate: function() {
    return SDL.audioContext ? SDL.audioContext.sampleRate : 44100;
  },

  // Renders blocks until the queue reaches `ahead` seconds past the present,
  // or `most` seconds have been rendered.
  $web_tune_fill__deps: ['$web_tune', '$web_tune_ahead_seconds', '$web_tune_fill_most_seconds', '$SDL'],
  $web_tune_fill: function(ahead, most) {
    var clock = SDL.audioContext;
    ahead = ahead || web_tune_ahead_seconds;
    most = most || web_tune_fill_most_seconds;
    var from = web_tune.next_start;
    while (web_tune.rendering && web_tune.next_start - clock.currentTime < ahead &&
           web_tune.next_start - from < most) {
      web_tune.rendering = _web_tune_render_block() != 0;
    }
    if (!web_tune.rendering && web_tune.timer !== null) {
      clearInterval(web_tune.timer);
      web_tune.timer = null;
    }
  },

  web_tune_start__deps: ['$web_tune', '$web_tune_fill', '$web_tune_fill_ms', '$web_tune_first_seconds',
                         '$SDL', '$web_output_node'],
  web_tune_start: function() {
    var context = SDL.audioContext;
    web_tune.stage = context.createGain();
    web_tune.stage.connect(web_output_node());
    web_tune.next_start = context.currentTime;
    web_tune.rendering = true;
    web_tune_fill(web_tune_first_seconds, web_tune_first_seconds);
    if (web_tune.rendering) {
      web_tune.timer = setInterval(function() { web_tune_fill(); }, web_tune_fill_ms);
    }
  },

  web_tune_queue__deps: ['$web_tune', '$SDL'],
  web_tune_queue: function(samples, frames) {
    var context = SDL.audioContext;
    var buffer = context.createBuffer(2, frames, context.sampleRate);
    var left = buffer.getChannelData(0);
    var right = buffer.getChannelData(1);
    var base = samples >> 1;
    for (var i = 0; i < frames; ++i) {
      left[i] = HEAP16[base + 2 * i] / 32768;
      right[i] = HEAP16[base + 2 * i + 1] / 32768;
    }
    var source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(web_tune.stage);
    // After a stall (a hidden tab) the queue starts again from now.
    var start = Math.max(web_tune.next_start, context.currentTime);
    source.start(start);
    web_tune.next_start = start + frames / context.sampleRate;
    source.onended = function() {
      var at = web_tune.sources.indexOf(source);
      if (at >= 0) {
        web_tune.sources.splice(at, 1);
      }
    };
    web_tune.sources.push(source);
  },

  web_tune_playing__deps: ['$web_tune'],
  web_tune_playing: function() {
    return web_tune.stage !== null && (web_tune.rendering || web_tune.sources.length > 0) ? 1 : 0;
  },

  web_tune_halt__deps: ['$web_tune'],
  web_tune_halt: function() {
    if (web_tune.timer !== null) {
      clearInterval(web_tune.timer);
      web_tune.timer = null;
    }
    web_tune.rendering = false;
    web_tune.sources.forEach(function(source) {
      source.onended = null;
      source.stop();
    });
    web_tune.sources = [];
    if (web_tune.stage !== null) {
      web_tune.stage.disconnect();
      web_tune.stage = null;
    }
  },
});
