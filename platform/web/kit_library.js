// The web kit's side in the page (an emscripten JavaScript library): the
// canvas and how the back screen reaches it, and the page's events queued
// for the kit's pump. The C++ hooks (present.cpp, input.cpp) call these;
// nothing here knows a rule of the kit.
//
// Written for emscripten's own JavaScript minifier, which does not take
// destructuring: plain indexing instead.
//
// The page (page.js) names the canvas: <canvas id="screen">. Its CSS size
// is the page's (fitted to the window), or else the drawing area's; its
// drawing buffer is that size times the device-pixel ratio, and follows it.

mergeInto(LibraryManager.library, {
  $WebKit: {
    canvas: null,
    gl: null,         // WebGL2, when the browser gives it
    program: null,
    texture: null,
    context2d: null,  // else a 2D canvas, drawn from `screen`
    screen: null,     // the 2D path's back screen, at the drawing area's size
    areaWidth: 0,
    areaHeight: 0,
    place: [0, 0, 0, 0],  // where the drawing area lies in the buffer
    nearest: true,
    events: [],        // [type, a] for the pump, oldest first
    wake: null,        // resolves a paused pump's wait
    waking: false,     // its wake is due (a microtask)
    frameWait: null,   // a flip's wait: [its animation frame's id, its wake]
    pointer: {known: false, x: 0, y: 0},  // buffer pixels from the canvas's corner
    listeners: [],
    ratioWatch: null,  // the device-pixel-ratio query and its listener
    sizeWatch: null,   // a ResizeObserver of the canvas's CSS size
    placing: null,     // and one that works the pointer out again
    held: {},          // scan codes down through the canvas, by KeyboardEvent.code
    shown: 0,          // frames shown on the canvas, for the page's tests
    firstShownAt: 0,   // performance.now() of the first, for the benchmark
    wokeAt: 0,         // the program's last wake from a flip's wait
    workMs: 0,         // its work between a wake and the next wait, summed
    frames: 0,         // and the waits counted
    // Scan codes (set 1, 0x80 added for an extended key) by
    // KeyboardEvent.code, the key's place on the keyboard whatever its
    // layout: the same keys as the desktop kits' tables.
    scanCodes: {
      Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05,
      Digit5: 0x06, Digit6: 0x07, Digit7: 0x08, Digit8: 0x09, Digit9: 0x0A,
      Digit0: 0x0B, Minus: 0x0C, Equal: 0x0D, Backspace: 0x0E, Tab: 0x0F,
      KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13, KeyT: 0x14, KeyY: 0x15,
      KeyU: 0x16, KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1A,
      BracketRight: 0x1B, Enter: 0x1C, ControlLeft: 0x1D, KeyA: 0x1E, KeyS: 0x1F,
      KeyD: 0x20, KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24, KeyK: 0x25,
      KeyL: 0x26, Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2A,
      Backslash: 0x2B, KeyZ: 0x2C, KeyX: 0x2D, KeyC: 0x2E, KeyV: 0x2F, KeyB: 0x30,
      KeyN: 0x31, KeyM: 0x32, Comma: 0x33, Period: 0x34, Slash: 0x35,
      ShiftRight: 0x36, NumpadMultiply: 0x37, AltLeft: 0x38, Space: 0x39,
      CapsLock: 0x3A, F1: 0x3B, F2: 0x3C, F3: 0x3D, F4: 0x3E, F5: 0x3F, F6: 0x40,
      F7: 0x41, F8: 0x42, F9: 0x43, F10: 0x44, NumLock: 0x45, ScrollLock: 0x46,
      Numpad7: 0x47, Numpad8: 0x48, Numpad9: 0x49, NumpadSubtract: 0x4A,
      Numpad4: 0x4B, Numpad5: 0x4C, Numpad6: 0x4D, NumpadAdd: 0x4E, Numpad1: 0x4F,
      Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52, NumpadDecimal: 0x53,
      IntlBackslash: 0x56, F11: 0x57, F12: 0x58, KanaMode: 0x70, IntlRo: 0x73,
      Convert: 0x79, NonConvert: 0x7B, IntlYen: 0x7D,
      NumpadEnter: 0x9C, ControlRight: 0x9D, NumpadDivide: 0xB5, PrintScreen: 0xB7,
      AltRight: 0xB8, Pause: 0xC5, Home: 0xC7, ArrowUp: 0xC8, PageUp: 0xC9,
      ArrowLeft: 0xCB, ArrowRight: 0xCD, End: 0xCF, ArrowDown: 0xD0, PageDown: 0xD1,
      Insert: 0xD2, Delete: 0xD3, MetaLeft: 0xDB, MetaRight: 0xDC, ContextMenu: 0xDD,
    },
    // Keys whose default action the browser keeps: reloading, full
    // screen, its developer tools, and Tab, which moves the focus off the
    // canvas. Every other key of the table is the program's (F1 would open
    // help, Space and the arrows scroll), but with Ctrl, Alt or Meta held
    // it is the browser's too (Alt+Left goes back).
    browserKeys: {F5: true, F11: true, F12: true, Tab: true},

    // A paused pump is woken once the page's handler has queued all it
    // queues for one change (a microtask later), so that it takes them
    // together: the page shown again is its content lost and its focus
    // back at once, not a frame presented while still paused.
    queue: function(type, a) {
      WebKit.events.push([type, a]);
      if (WebKit.wake && !WebKit.waking) {
        WebKit.waking = true;
        queueMicrotask(function() {
          WebKit.waking = false;
          const wake = WebKit.wake;
          WebKit.wake = null;
          if (wake) wake();
        });
      }
    },
    // A flip waiting for the page's next frame is ended at once (a
    // microtask later, once the page's handler has returned): the page is
    // going away, and its next frame never comes.
    endFrameWait: function() {
      const wait = WebKit.frameWait;
      if (!wait) return;
      WebKit.frameWait = null;
      cancelAnimationFrame(wait[0]);
      queueMicrotask(function() {
        WebKit.wokeAt = performance.now();
        WebKit.resume(wait[1]);
      });
    },
    // Resumes the suspended program. Its end unwinds out of here with
    // emscripten's ExitStatus once the page has heard of it (onExit): that
    // is no error of the page.
    resume: function(wakeUp) {
      try {
        wakeUp();
      } catch (e) {
        if (!(e instanceof ExitStatus)) throw e;
      }
    },
    // Active while the page is shown and has the focus.
    active: function() {
      return document.visibilityState === 'visible' && document.hasFocus();
    },
    listen: function(target, type, handler, options) {
      target.addEventListener(type, handler, options);
      WebKit.listeners.push([target, type, handler, options]);
    },
    // The drawing buffer: the CSS size times the device-pixel ratio.
    fitBuffer: function() {
      const ratio = window.devicePixelRatio || 1;
      const cssWidth = WebKit.canvas.clientWidth || WebKit.areaWidth;
      const cssHeight = WebKit.canvas.clientHeight || WebKit.areaHeight;
      const width = Math.max(1, Math.round(cssWidth * ratio));
      const height = Math.max(1, Math.round(cssHeight * ratio));
      if (WebKit.canvas.width === width && WebKit.canvas.height === height) return false;
      WebKit.canvas.width = width;
      WebKit.canvas.height = height;
      return true;
    },
    // A query for the device-pixel ratio of now, asked again each time it
    // changes; removed at the end, so that the canvas and its last frame
    // stay as they are after a later zoom.
    watchRatio: function() {
      const query = matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
      const changed = function() {
        WebKit.unwatchRatio();
        if (WebKit.fitBuffer()) WebKit.queue(4, 0);
        WebKit.watchRatio();
      };
      query.addEventListener('change', changed);
      WebKit.ratioWatch = [query, changed];
    },
    unwatchRatio: function() {
      if (!WebKit.ratioWatch) return;
      WebKit.ratioWatch[0].removeEventListener('change', WebKit.ratioWatch[1]);
      WebKit.ratioWatch = null;
    },
    // The page resizing the canvas (its window resized, a phone turned):
    // the buffer follows, as a window's does. Unwatched at the end, with
    // the ratio, so that the last frame stays.
    watchSize: function() {
      if (typeof ResizeObserver !== 'function') return;
      WebKit.sizeWatch = new ResizeObserver(function() {
        if (WebKit.fitBuffer()) WebKit.queue(4, 0);
      });
      WebKit.sizeWatch.observe(WebKit.canvas);
    },
    unwatchSize: function() {
      if (!WebKit.sizeWatch) return;
      WebKit.sizeWatch.disconnect();
      WebKit.sizeWatch = null;
    },

    startGl: function() {
      const gl = WebKit.canvas.getContext('webgl2', {
        alpha: false, antialias: false, depth: false, stencil: false,
        premultipliedAlpha: false, preserveDrawingBuffer: false,
      });
      if (!gl) return false;
      // One triangle over the viewport; the back screen's words are
      // 0xFFRRGGBB, B G R A in memory, uploaded as they are and read back
      // in order by the shader.
      const vertex = '#version 300 es\n' +
          'out vec2 at;\n' +
          'void main() {\n' +
          '  vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1));\n' +
          '  at = vec2(corner.x * 0.5, 1.0 - corner.y * 0.5);\n' +
          '  gl_Position = vec4(corner - 1.0, 0.0, 1.0);\n' +
          '}\n';
      const fragment = '#version 300 es\n' +
          'precision highp float;\n' +
          'uniform sampler2D screen;\n' +
          'in vec2 at;\n' +
          'out vec4 colour;\n' +
          'void main() { colour = vec4(texture(screen, at).bgr, 1.0); }\n';
      const program = gl.createProgram();
      const stages = [[gl.VERTEX_SHADER, vertex], [gl.FRAGMENT_SHADER, fragment]];
      for (let i = 0; i < stages.length; ++i) {
        const shader = gl.createShader(stages[i][0]);
        gl.shaderSource(shader, stages[i][1]);
        gl.compileShader(shader);
        gl.attachShader(program, shader);
      }
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return false;
      gl.useProgram(program);
      const texture = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, texture);
      gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, WebKit.areaWidth, WebKit.areaHeight);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
      gl.pixelStorei(gl.UNPACK_ALIGNMENT, 4);
      gl.disable(gl.BLEND);
      gl.disable(gl.DITHER);
      WebKit.gl = gl;
      WebKit.program = program;
      WebKit.texture = texture;
      return true;
    },
    start2d: function() {
      const context = WebKit.canvas.getContext('2d', {alpha: false});
      if (!context) return false;
      WebKit.screen = document.createElement('canvas');
      WebKit.screen.width = WebKit.areaWidth;
      WebKit.screen.height = WebKit.areaHeight;
      WebKit.context2d = context;
      return true;
    },
    // The WebGL2 context lost is given a while to come back (the browser
    // restores it once its GPU process is back); one not back by then is
    // lost for good: the browser may never give it back.
    lostForGoodMs: 2000,
    lostTimer: 0,
    goneForGood: false,  // lost and not back in time
    lost: function() {
      clearTimeout(WebKit.lostTimer);
      WebKit.goneForGood = false;
      WebKit.lostTimer = setTimeout(function() {
        WebKit.lostTimer = 0;
        if (!WebKit.gl || !WebKit.gl.isContextLost()) return;
        // What the canvas showed is gone: the next flip sends it whole.
        WebKit.goneForGood = true;
        WebKit.queue(3, 0);
      }, WebKit.lostForGoodMs);
    },
    lostForGood: function() { return WebKit.goneForGood && WebKit.gl !== null; },
    // A canvas that had a WebGL2 context never gives a 2D one: the canvas
    // is replaced by a fresh one of the same attributes, with the kit's
    // listeners, drawn through a 2D context, as where WebGL2 is missing.
    // The page finds it by its id (page.js).
    loseGl: function() {
      const old = WebKit.canvas;
      const fresh = old.cloneNode(false);
      for (let i = 0; i < WebKit.listeners.length; ++i) {
        const listener = WebKit.listeners[i];
        if (listener[0] !== old) continue;
        old.removeEventListener(listener[1], listener[2], listener[3]);
        fresh.addEventListener(listener[1], listener[2], listener[3]);
        listener[0] = fresh;
      }
      const focused = document.activeElement === old;
      old.replaceWith(fresh);
      if (focused) fresh.focus();
      WebKit.canvas = fresh;
      if (WebKit.sizeWatch) {
        WebKit.sizeWatch.disconnect();
        WebKit.sizeWatch.observe(fresh);
      }
      WebKit.gl = WebKit.program = WebKit.texture = null;
      WebKit.goneForGood = false;
      if (WebKit.start2d()) WebKit.filter();
    },
    filter: function() {
      if (WebKit.gl) {
        const gl = WebKit.gl;
        const how = WebKit.nearest ? gl.NEAREST : gl.LINEAR;
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, how);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, how);
      } else if (WebKit.context2d) {
        WebKit.context2d.imageSmoothingEnabled = !WebKit.nearest;
      }
    },
  },

  // Starts the screen on the canvas of the drawing area's size: 1 with
  // WebGL2, 2 with a 2D canvas, 0 when the page has neither (or no canvas).
  kit_screen_start__deps: ['$WebKit'],
  kit_screen_start: function(width, height) {
    WebKit.canvas = document.getElementById('screen');
    if (!WebKit.canvas) return 0;
    WebKit.areaWidth = width;
    WebKit.areaHeight = height;
    // A page that sizes the canvas itself keeps its size.
    if (!WebKit.canvas.style.width || !WebKit.canvas.style.height) {
      WebKit.canvas.style.width = width + 'px';
      WebKit.canvas.style.height = height + 'px';
    }
    WebKit.fitBuffer();
    WebKit.watchRatio();
    WebKit.watchSize();
    if (WebKit.startGl()) return 1;
    return WebKit.start2d() ? 2 : 0;
  },

  kit_screen_end__deps: ['$WebKit'],
  kit_screen_end: function() {
    // The canvas keeps the last frame shown: nothing is drawn or resized.
    WebKit.unwatchRatio();
    WebKit.unwatchSize();
    if (WebKit.gl) {
      WebKit.gl.deleteTexture(WebKit.texture);
      WebKit.gl.deleteProgram(WebKit.program);
    }
    WebKit.gl = WebKit.program = WebKit.texture = WebKit.context2d = WebKit.screen = null;
  },

  kit_screen_size__deps: ['$WebKit'],
  kit_screen_size: function(width, height) {
    HEAP32[width >> 2] = WebKit.canvas.width;
    HEAP32[height >> 2] = WebKit.canvas.height;
  },

  // Where the drawing area goes in the buffer, and how it is scaled there.
  kit_screen_place__deps: ['$WebKit'],
  kit_screen_place: function(x, y, width, height, nearest) {
    WebKit.place = [x, y, width, height];
    WebKit.nearest = !!nearest;
    WebKit.filter();
  },

  // A rectangle of the back screen (0xFFRRGGBB words, `pitch` a row) into
  // the screen's copy of it.
  kit_screen_upload__deps: ['$WebKit'],
  kit_screen_upload: function(pixels, pitch, x, y, width, height) {
    if (WebKit.lostForGood()) {
      // From this flip on through a 2D canvas, the whole back screen first.
      WebKit.loseGl();
      _kit_screen_upload(pixels, pitch, 0, 0, WebKit.areaWidth, WebKit.areaHeight);
    }
    const first = pixels + (y * pitch + x) * 4;
    if (WebKit.gl) {
      const gl = WebKit.gl;
      gl.pixelStorei(gl.UNPACK_ROW_LENGTH, pitch);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, x, y, width, height, gl.RGBA, gl.UNSIGNED_BYTE,
                       HEAPU8, first);
      return;
    }
    if (!WebKit.screen) return;
    // A 2D canvas takes R G B A; every pixel is opaque, so what it stores
    // (premultiplied) is the colour itself.
    const image = new ImageData(width, height);
    const to = image.data;
    for (let row = 0; row < height; ++row) {
      let from = first + row * pitch * 4;
      let at = row * width * 4;
      for (let col = 0; col < width; ++col, from += 4, at += 4) {
        to[at] = HEAPU8[from + 2];
        to[at + 1] = HEAPU8[from + 1];
        to[at + 2] = HEAPU8[from];
        to[at + 3] = 255;
      }
    }
    WebKit.screen.getContext('2d').putImageData(image, x, y);
  },

  // Shows the screen's copy on the canvas, where the view places it,
  // between black bars; `bars`: the buffer is cleared first.
  kit_screen_show__deps: ['$WebKit'],
  kit_screen_show: function(bars) {
    if (WebKit.lostForGood()) {
      // Nothing uploaded this flip: the whole back screen comes with the next.
      WebKit.loseGl();
      WebKit.queue(3, 0);
    }
    if (!WebKit.shown++) WebKit.firstShownAt = performance.now();
    const x = WebKit.place[0], y = WebKit.place[1];
    const width = WebKit.place[2], height = WebKit.place[3];
    if (WebKit.gl) {
      const gl = WebKit.gl;
      if (bars) {
        gl.viewport(0, 0, WebKit.canvas.width, WebKit.canvas.height);
        gl.clearColor(0, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
      }
      gl.viewport(x, WebKit.canvas.height - y - height, width, height);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
      return;
    }
    if (!WebKit.context2d) return;
    if (bars) {
      WebKit.context2d.fillStyle = '#000';
      WebKit.context2d.fillRect(0, 0, WebKit.canvas.width, WebKit.canvas.height);
    }
    WebKit.context2d.drawImage(WebKit.screen, x, y, width, height);
  },

  // The page's events, queued for the pump.
  kit_events_start__deps: ['$WebKit'],
  kit_events_start: function() {
    const canvas = WebKit.canvas;
    WebKit.events = [];
    WebKit.held = {};
    // The keyboard is the program's only while the canvas has the focus:
    // keys sent to a link, a button or the rest of the page are theirs.
    const key = function(event, down) {
      const code = WebKit.scanCodes[event.code];
      if (code === undefined) return;
      if (!WebKit.browserKeys[event.code] && !event.ctrlKey && !event.altKey &&
          !event.metaKey) {
        event.preventDefault();
      }
      if (down) {
        WebKit.held[event.code] = code;
      } else {
        delete WebKit.held[event.code];
      }
      WebKit.queue(1, down ? code : -code);
    };
    WebKit.listen(canvas, 'keydown', function(event) { key(event, true); });
    WebKit.listen(canvas, 'keyup', function(event) { key(event, false); });
    // The focus leaving the canvas (Tab, a click elsewhere): the keys held
    // through it come up, since their release goes elsewhere.
    WebKit.listen(canvas, 'blur', function() {
      const held = WebKit.held;
      WebKit.held = {};
      for (const name in held) WebKit.queue(1, -held[name]);
    });
    const focus = function() { WebKit.queue(2, WebKit.active() ? 1 : 0); };
    WebKit.listen(window, 'focus', focus);
    WebKit.listen(window, 'blur', focus);
    WebKit.listen(document, 'visibilitychange', function() {
      // Shown again: what the page showed may have been dropped.
      if (document.visibilityState === 'visible') WebKit.queue(3, 0);
      focus();
    });
    // The page going away for good (its tab closed, or left and not kept
    // for going back): the program is told to end, as by a closed window,
    // and ends while the page is still there, its flip's wait cut short.
    WebKit.listen(window, 'pagehide', function(event) {
      if (event.persisted) return;
      WebKit.queue(5, 0);
      WebKit.endFrameWait();
    });
    WebKit.listen(canvas, 'webglcontextlost', function(event) {
      event.preventDefault();  // it may be restored
      WebKit.lost();
    });
    WebKit.listen(canvas, 'webglcontextrestored', function() {
      clearTimeout(WebKit.lostTimer);
      WebKit.goneForGood = false;
      WebKit.startGl();
      WebKit.filter();
      WebKit.queue(3, 0);
    });
    // The pointer anywhere over the page, in buffer pixels from the
    // canvas's corner, worked out as it moves (and as the page scrolls or
    // is resized), so that a frame only reads it; not known once it has
    // left the page.
    const place = function() {
      const p = WebKit.pointer;
      if (!p.known) return;
      const box = WebKit.canvas.getBoundingClientRect();
      const scaleX = box.width > 0 ? WebKit.canvas.width / box.width : 1;
      const scaleY = box.height > 0 ? WebKit.canvas.height / box.height : 1;
      p.x = Math.floor((p.clientX - box.left) * scaleX);
      p.y = Math.floor((p.clientY - box.top) * scaleY);
    };
    const move = function(event) {
      WebKit.pointer = {known: true, clientX: event.clientX, clientY: event.clientY, x: 0, y: 0};
      place();
    };
    WebKit.listen(document, 'pointermove', move, {passive: true});
    WebKit.listen(document, 'pointerdown', move, {passive: true});
    WebKit.listen(document, 'pointerup', move, {passive: true});
    WebKit.listen(window, 'scroll', place, {passive: true});
    WebKit.listen(window, 'resize', place, {passive: true});
    if (typeof ResizeObserver === 'function') {
      WebKit.placing = new ResizeObserver(place);
      WebKit.placing.observe(canvas);
    }
    // A mouse leaving the page is not known any more; a finger lifted
    // leaves the pointer where it was, as a tap on a box is meant.
    WebKit.listen(document, 'pointerout', function(event) {
      if (!event.relatedTarget && event.pointerType === 'mouse') {
        WebKit.pointer = {known: false, x: 0, y: 0};
      }
    });
    // The canvas takes the keyboard on a click, and now.
    canvas.tabIndex = 0;
    WebKit.listen(canvas, 'pointerdown', function() { WebKit.canvas.focus(); });
    canvas.focus();
    // A page opened hidden or without the focus starts paused.
    WebKit.queue(2, WebKit.active() ? 1 : 0);
  },

  kit_events_end__deps: ['$WebKit'],
  kit_events_end: function() {
    for (let i = 0; i < WebKit.listeners.length; ++i) {
      const listener = WebKit.listeners[i];
      listener[0].removeEventListener(listener[1], listener[2], listener[3]);
    }
    WebKit.listeners = [];
    if (WebKit.placing) WebKit.placing.disconnect();
    WebKit.placing = null;
    WebKit.events = [];
    WebKit.canvas.style.cursor = '';
  },

  // The oldest event: its type (0: none), and its value in *value.
  kit_next_event__deps: ['$WebKit'],
  kit_next_event: function(value) {
    const event = WebKit.events.shift();
    if (!event) return 0;
    HEAP32[value >> 2] = event[1];
    return event[0];
  },

  // The pointer in buffer pixels: 1 when known.
  kit_pointer__deps: ['$WebKit'],
  kit_pointer: function(x, y) {
    if (!WebKit.pointer.known) return 0;
    HEAP32[x >> 2] = WebKit.pointer.x;
    HEAP32[y >> 2] = WebKit.pointer.y;
    return 1;
  },

  // The flip's wait: suspends the program (ASYNCIFY) until the browser's
  // next animation frame. The time from one wake to the next suspension is
  // the program's work for a frame, summed for the benchmark.
  kit_wait_frame__deps: ['$WebKit', '$Asyncify'],
  kit_wait_frame: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      const now = performance.now();
      if (WebKit.wokeAt) {
        WebKit.workMs += now - WebKit.wokeAt;
        ++WebKit.frames;
      }
      const id = requestAnimationFrame(function() {
        WebKit.frameWait = null;
        WebKit.wokeAt = performance.now();
        WebKit.resume(wakeUp);
      });
      WebKit.frameWait = [id, wakeUp];
    });
  },

  // A paused pump's wait: until an event is queued or `ms` have passed,
  // without using CPU.
  kit_wait_event__deps: ['$WebKit', '$Asyncify'],
  kit_wait_event: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      const timer = setTimeout(function() {
        WebKit.wake = null;
        WebKit.resume(wakeUp);
      }, ms);
      WebKit.wake = function() {
        clearTimeout(timer);
        WebKit.resume(wakeUp);
      };
    });
  },

  kit_show_cursor__deps: ['$WebKit'],
  kit_show_cursor: function(show) {
    if (WebKit.canvas) WebKit.canvas.style.cursor = show ? '' : 'none';
  },
});
