// The page around a program (practice.html, practice_fixed.html): the
// program's lines go to the browser's console, and when it ends the page
// says so, keeps the last frame and sets data-exit-status on <body> to its
// exit status (0, or 255 when the kit or the program could not start).
'use strict';

var Module = (function() {
  const program = document.body.dataset.program;
  const status = document.getElementById('status');
  let ended = false;
  function end(code, words) {
    if (ended) return;
    ended = true;
    status.textContent = words;
    document.body.dataset.exitStatus = String(code);
  }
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
    fetchProgram().then(function(bytes) {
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
    print: function(line) { console.log(line); },
    printErr: function(line) { console.error(line); },
    onRuntimeInitialized: function() {
      if (!ended) status.textContent = program + ' is running. Escape ends it.';
    },
    onExit: function(code) {
      code &= 255;
      end(code, code === 0 ? program + ' has ended.'
                           : program + ' has ended with status ' + code +
                             ' (the console says why).');
    },
    onAbort: function(what) {
      end(134, program + ' stopped: ' + what);
    },
  };
})();
