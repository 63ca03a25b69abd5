// The page around a program (practice.html, practice_fixed.html): the
// program's lines go to the browser's console and to the page's lines
// (<div id="lines">), and when it ends the page says so, keeps the last
// frame and sets data-exit-status on <body> to its exit status: 0, 255 when
// the kit or the program could not start, 134 when the program stopped on
// an error.
//
// The page fits the canvas into the window at 4:3 with its panel (the
// on-screen keys, the status, the lines) below or beside it, turns the
// on-screen keys into the keyboard's own key events on the canvas, and says
// when the program is paused.
'use strict';

// The canvas's CSS size for the window: the largest whole multiple of the
// drawing area that fits, or where even one does not, the largest 4:3 size
// that does (the kit then scales smoothly). The panel goes below the canvas,
// or beside it where that leaves the canvas larger (a wide, low window).
const PageLayout = (function() {
  const AREA_WIDTH = 800, AREA_HEIGHT = 600;
  const MARGIN = 8, GAP = 8;  // CSS pixels: main's margin, canvas to panel
  const main = document.querySelector('main');
  const panel = document.getElementById('panel');
  function sizeIn(width, height) {
    const unit = Math.floor(Math.min(width / 4, height / 3));
    if (unit <= 0) return [4, 3];
    const whole = Math.floor(Math.min(4 * unit / AREA_WIDTH, 3 * unit / AREA_HEIGHT));
    if (whole >= 1) return [whole * AREA_WIDTH, whole * AREA_HEIGHT];
    return [4 * unit, 3 * unit];
  }
  function room(beside) {
    main.classList.toggle('beside', beside);
    const width = document.documentElement.clientWidth - 2 * MARGIN;
    const height = document.documentElement.clientHeight - 2 * MARGIN;
    if (beside) {
      panel.style.maxHeight = Math.max(0, height) + 'px';
      return sizeIn(width - GAP - panel.offsetWidth, height);
    }
    panel.style.maxHeight = '';
    return sizeIn(width, height - GAP - panel.offsetHeight);
  }
  function fit() {
    // By its id: the kit replaces the canvas where its WebGL2 is lost.
    const canvas = document.getElementById('screen');
    if (!canvas || !panel) return;
    const below = room(false);
    const beside = room(true);
    const side = beside[0] > below[0];
    const size = side ? beside : room(false);
    canvas.style.width = size[0] + 'px';
    canvas.style.height = size[1] + 'px';
  }
  fit();
  window.addEventListener('resize', fit);
  return {fit: fit};
})();

var Module = (function() {
  const program = document.body.dataset.program;
  const status = document.getElementById('status');
  const lines = document.getElementById('lines');
  // By its id: the kit replaces the canvas where its WebGL2 is lost.
  const screen = function() { return document.getElementById('screen'); };
  const canvas = screen();
  const hint = document.getElementById('hint');
  let started = false;
  let ended = false;
  let words = status.textContent;  // what the status says when not paused
  // The status: the program's state, or that it is paused while the page
  // is hidden or without the focus (the kit's loop waits then).
  function showStatus() {
    let said = words;
    if (started && !ended) {
      if (document.visibilityState !== 'visible') {
        said = program + ' is paused while the page is hidden.';
      } else if (!document.hasFocus()) {
        said = program + ' is paused while the page does not have the focus.';
      }
    }
    if (status.textContent !== said) {
      status.textContent = said;
      PageLayout.fit();
    }
    // The keyboard reaches the program only through the canvas.
    hint.style.visibility = !ended && canvas && document.activeElement !== screen() ?
        'visible' : 'hidden';
  }
  function say(text) {
    words = text;
    showStatus();
  }
  function end(code, text) {
    if (ended) return;
    ended = true;
    say(text);
    document.body.dataset.exitStatus = String(code);
  }
  // Every line of the program's and of the kit's, on the page too.
  function addLine(line) {
    const shown = document.createElement('div');
    shown.textContent = line;
    lines.appendChild(shown);
    lines.scrollTop = lines.scrollHeight;
    PageLayout.fit();
  }
  document.addEventListener('visibilitychange', showStatus);
  window.addEventListener('focus', showStatus);
  window.addEventListener('blur', showStatus);
  // The canvas's focus coming and going (whichever canvas it is).
  document.addEventListener('focusin', showStatus);
  document.addEventListener('focusout', showStatus);
  // Running again: the page loaded anew, the program with it.
  document.getElementById('again').addEventListener('click', function() {
    location.reload();
  });
  if (canvas) canvas.focus();
  showStatus();
  // A program ends by unwinding its stack with emscripten's ExitStatus,
  // from inside the promise its last suspension awaited: that is its end,
  // not an error of the page.
  window.addEventListener('unhandledrejection', function(event) {
    if (event.reason && event.reason.name === 'ExitStatus') event.preventDefault();
  });
  // The program's .wasm, fetched and started by the page itself, so that
  // its failing for any reason ends the page (data-exit-status 255, as when
  // the kit cannot start) with a line that says why, on the page as in the
  // console. A fetch that makes no progress for 10 s is given up, as the
  // kit's are.
  const wasm = program + '.wasm';
  let forbidden = false;  // the page's Content-Security-Policy refused a fetch
  document.addEventListener('securitypolicyviolation', function() { forbidden = true; });
  function cannotStart(why) {
    const words = program + ' cannot start: ' + why;
    console.error(words);
    addLine(words);
    end(255, words);
  }
  async function fetchProgram() {
    if (location.protocol === 'file:') {
      throw new Error('a page opened as a file cannot fetch its program (' + wasm + '); ' +
                      'it must be served over http: run tools/serve-web.sh and open ' +
                      'http://127.0.0.1:8000/' + program + '.html');
    }
    const controller = new AbortController();
    let stalled = false;
    let timer = 0;
    const watch = function() {
      clearTimeout(timer);
      timer = setTimeout(function() { stalled = true; controller.abort(); }, 10000);
    };
    let answered = false;
    const words = function() {
      if (stalled) return 'the server stopped sending ' + wasm + ' (nothing came for 10 s)';
      if (forbidden) return 'the page\'s Content-Security-Policy forbids fetching ' + wasm;
      if (answered) return 'the server broke off sending ' + wasm;
      return wasm + ' could not be fetched (no answer from the server)';
    };
    watch();
    try {
      const response = await fetch(wasm, {credentials: 'same-origin', signal: controller.signal});
      if (!response.ok) {
        throw new Error(wasm + ' could not be fetched: the server answers HTTP ' +
                        response.status);
      }
      answered = true;
      const reader = response.body.getReader();
      const pieces = [];
      let length = 0;
      for (;;) {
        watch();
        let piece;
        try {
          piece = await reader.read();
        } catch (e) {
          throw new Error(words());
        }
        if (piece.done) break;
        pieces.push(piece.value);
        length += piece.value.length;
      }
      const bytes = new Uint8Array(length);
      let at = 0;
      for (const piece of pieces) {
        bytes.set(piece, at);
        at += piece.length;
      }
      return bytes;
    } catch (e) {
      if (e instanceof TypeError || e.name === 'AbortError') {
        await new Promise(function(resolve) { setTimeout(resolve, 0); });
        throw new Error(words());
      }
      throw e;
    } finally {
      clearTimeout(timer);
    }
  }
  function instantiateWasm(imports, started) {
    // loading.js fetched it pre-compressed where it could; else it is
    // fetched here as it is.
    const fetched = Module.wasmBinary ? Promise.resolve(Module.wasmBinary) : fetchProgram();
    fetched.then(function(bytes) {
      return WebAssembly.instantiate(bytes, imports).catch(function(e) {
        throw new Error(wasm + ' is not a program this page can run (' + e + ')');
      });
    }).then(function(result) {
      started(result.instance, result.module);
    }, function(e) {
      cannotStart(e.message);
    });
    return {};
  }
  return {
    instantiateWasm: instantiateWasm,
    print: function(line) { console.log(line); addLine(line); },
    printErr: function(line) { console.error(line); addLine(line); },
    onRuntimeInitialized: function() {
      started = true;
      if (!ended) say(program + ' is running. Escape ends it.');
    },
    onExit: function(code) {
      code &= 255;
      end(code, code === 0 ? program + ' has ended.'
                           : program + ' has ended with status ' + code +
                             ' (the lines on the page say why).');
    },
    onAbort: function(what) {
      end(134, program + ' stopped: ' + what);
    },
  };
})();

// The on-screen keys (<button data-key="F1">): pressed, the key goes down
// on the canvas as the keyboard's does; let go, it comes up. A mouse, a
// finger and the keyboard (Enter or Space on the focused button) all press
// them, and each gives the canvas the focus, so that the keyboard plays on.
(function() {
  if (!document.getElementById('screen')) return;
  // By its id: the kit replaces the canvas where its WebGL2 is lost.
  const canvas = {
    focus: function() { document.getElementById('screen').focus(); },
    dispatchEvent: function(e) { return document.getElementById('screen').dispatchEvent(e); },
  };
  function send(button, type) {
    const code = button.dataset.key;
    canvas.dispatchEvent(new KeyboardEvent(type, {code: code, key: code, bubbles: true,
                                                  cancelable: true}));
  }
  const buttons = document.querySelectorAll('button[data-key]');
  for (let i = 0; i < buttons.length; ++i) {
    const button = buttons[i];
    let pressedBy = null;  // the pointer, or 'keyboard', holding it down
    const press = function(by) {
      if (pressedBy !== null) return;
      pressedBy = by;
      button.classList.add('pressed');
      send(button, 'keydown');
    };
    const release = function(by) {
      if (pressedBy !== by) return;
      pressedBy = null;
      button.classList.remove('pressed');
      send(button, 'keyup');
    };
    button.addEventListener('pointerdown', function(event) {
      if (event.button !== 0) return;
      // The canvas keeps the focus: the button never takes it.
      event.preventDefault();
      canvas.focus();
      button.setPointerCapture(event.pointerId);
      press(event.pointerId);
    });
    button.addEventListener('mousedown', function(event) { event.preventDefault(); });
    button.addEventListener('pointerup', function(event) { release(event.pointerId); });
    button.addEventListener('pointercancel', function(event) { release(event.pointerId); });
    button.addEventListener('lostpointercapture', function(event) { release(event.pointerId); });
    button.addEventListener('contextmenu', function(event) { event.preventDefault(); });
    button.addEventListener('keydown', function(event) {
      if (event.code !== 'Enter' && event.code !== 'Space' && event.code !== 'NumpadEnter') return;
      event.preventDefault();
      if (!event.repeat) press('keyboard');
    });
    button.addEventListener('keyup', function(event) {
      if (event.code !== 'Enter' && event.code !== 'Space' && event.code !== 'NumpadEnter') return;
      event.preventDefault();
      release('keyboard');
      canvas.focus();
    });
    button.addEventListener('blur', function() { release('keyboard'); });
  }
})();
