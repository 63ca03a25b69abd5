// The page the kit-contract suite runs in (contract_tests.html), opened by
// run_in_browser.py: the suite's output to the console, its end told there
// and on <body data-exit-status>; the test files it writes reachable by the
// kit's fetches; and kitStimulus, the page's side of stimulus_web.cpp.
'use strict';

(function() {
  // The canvas's WebGL2 drawing buffer kept after it has been shown, so
  // that what the canvas shows can be read back at any time (else the
  // browser may clear it once composited). The kit draws its whole texture
  // over the canvas at every show, so what is shown is the same either way.
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function(type, attributes) {
    if (type === 'webgl2' && this.id === 'screen') {
      attributes = Object.assign({}, attributes, {preserveDrawingBuffer: true});
    }
    return getContext.call(this, type, attributes);
  };

  // The suite writes its files into the program's own file system (/tmp,
  // in memory); the kit fetches pictures beside the page. Those addresses
  // are answered here from that file system, as a static server answers
  // for its folder: a file's bytes, 404 for nothing there, and for a
  // folder the redirect to its address with a slash, followed, to its
  // listing.
  const fetchFromServer = window.fetch;
  window.fetch = function(input, init) {
    const path = typeof input === 'string' ? input : '';
    if (!path.startsWith('/tmp/') || typeof FS !== 'object') {
      return fetchFromServer.call(window, input, init);
    }
    const found = FS.analyzePath(path);
    if (!found.exists) {
      return Promise.resolve(new Response('', {status: 404, statusText: 'Not Found'}));
    }
    if (FS.isDir(found.object.mode)) {
      const listing = new Response('<!DOCTYPE html><title>' + path + '/</title>',
                                   {status: 200, headers: {'Content-Type': 'text/html'}});
      Object.defineProperty(listing, 'redirected', {value: true});
      Object.defineProperty(listing, 'url', {value: new URL(path + '/', location.href).href});
      return Promise.resolve(listing);
    }
    const bytes = FS.readFile(path);
    return Promise.resolve(new Response(bytes, {
      status: 200, headers: {'Content-Type': 'image/png', 'Content-Length': String(bytes.length)},
    }));
  };
})();

var kitStimulus = {
  inLater: false,   // an action of Later is running
  deferred: [],     // the events it made, dispatched once it returns
  pending: 0,       // actions of Later not run yet

  // Dispatches now, or, inside an action of Later, once it has returned.
  deliver: function(dispatch) {
    if (kitStimulus.inLater) {
      kitStimulus.deferred.push(dispatch);
    } else {
      dispatch();
    }
  },

  later: function(ms, action) {
    ++kitStimulus.pending;
    setTimeout(function() {
      kitStimulus.inLater = true;
      kitStimulus.deferred = [];
      try {
        _stimulus_run(action);
      } finally {
        kitStimulus.inLater = false;
        --kitStimulus.pending;
      }
      const dispatches = kitStimulus.deferred;
      kitStimulus.deferred = [];
      for (let i = 0; i < dispatches.length; ++i) dispatches[i]();
    }, ms);
  },
  awaitLater: async function() {
    const deadline = performance.now() + 30000;
    while (kitStimulus.pending > 0) {
      if (performance.now() > deadline) return 0;
      await new Promise(function(resolve) { setTimeout(resolve, 10); });
    }
    return 1;
  },

  // The runner's binding (Runtime.addBinding), there when it opened the page.
  runnerThere: function() { return typeof window.stimulusAsk === 'function'; },
  ask: function(what) { window.stimulusAsk(what); },

  // The time the program has run on the page's thread, in milliseconds:
  // from its start, less the time it has spent suspended (ASYNCIFY). Kept
  // by watching Asyncify's sleeps (watchSleeps, at the program's start).
  ranMs: 0,
  runningSince: null,
  programMs: function() {
    const now = performance.now();
    return kitStimulus.ranMs + (kitStimulus.runningSince === null ? 0 : now - kitStimulus.runningSince);
  },
  watchSleeps: function() {
    const handleSleep = Asyncify.handleSleep;
    kitStimulus.runningSince = performance.now();
    Asyncify.handleSleep = function(startAsync) {
      return handleSleep.call(Asyncify, function(wakeUp) {
        if (kitStimulus.runningSince !== null) {
          kitStimulus.ranMs += performance.now() - kitStimulus.runningSince;
          kitStimulus.runningSince = null;
        }
        return startAsync(function(value) {
          kitStimulus.runningSince = performance.now();
          return wakeUp(value);
        });
      });
    };
  },

  // Resolves once the page's visibility is `state` and the events of the
  // change (visibilitychange, then focus or blur) have been dispatched.
  awaitVisibility: async function(state) {
    const deadline = performance.now() + 30000;
    while (document.visibilityState !== state) {
      if (performance.now() > deadline) return 0;
      await new Promise(function(resolve) { setTimeout(resolve, 10); });
    }
    await new Promise(function(resolve) { setTimeout(resolve, 50); });
    return 1;
  },

  // Resolves once the device-pixel ratio is `scale` and the canvas's
  // drawing buffer is width x height; 0 when they never were.
  awaitScale: async function(scale, width, height) {
    const deadline = performance.now() + 30000;
    const canvas = document.getElementById('screen');
    while (window.devicePixelRatio !== scale || !canvas || canvas.width !== width ||
           canvas.height !== height) {
      if (performance.now() > deadline) return 0;
      await new Promise(function(resolve) { setTimeout(resolve, 10); });
    }
    return 1;
  },

  gl: function() {
    const canvas = document.getElementById('screen');
    return canvas ? canvas.getContext('webgl2') : null;
  },
  restored: 0,  // contexts restored since the page opened
  loseAndRestoreContext: function() {
    const gl = kitStimulus.gl();
    const lose = gl && gl.getExtension('WEBGL_lose_context');
    if (!lose) return false;
    const canvas = gl.canvas;
    // The kit's own listener, added first, allows the restore (its
    // preventDefault); this one restores once the loss has been handled.
    const lost = function() {
      canvas.removeEventListener('webglcontextlost', lost);
      setTimeout(function() { lose.restoreContext(); }, 0);
    };
    const restored = function() {
      canvas.removeEventListener('webglcontextrestored', restored);
      ++kitStimulus.restored;
    };
    canvas.addEventListener('webglcontextlost', lost);
    canvas.addEventListener('webglcontextrestored', restored);
    kitStimulus.restoredBefore = kitStimulus.restored;
    kitStimulus.deliver(function() { lose.loseContext(); });
    return true;
  },
  awaitContextRestored: async function() {
    const deadline = performance.now() + 30000;
    while (kitStimulus.restored === kitStimulus.restoredBefore) {
      if (performance.now() > deadline) return 0;
      await new Promise(function(resolve) { setTimeout(resolve, 5); });
    }
    return 1;
  },

  // Pixels of the canvas's drawing buffer, from the top, as 0xRRGGBB words
  // into the program's memory at `out`.
  readCanvas: function(x, y, width, height, out) {
    const gl = kitStimulus.gl();
    if (!gl || gl.isContextLost()) return false;
    const rgba = new Uint8Array(width * height * 4);
    gl.readPixels(x, gl.drawingBufferHeight - y - height, width, height, gl.RGBA,
                  gl.UNSIGNED_BYTE, rgba);
    for (let row = 0; row < height; ++row) {
      const from = (height - 1 - row) * width * 4;  // GL's rows go up
      for (let col = 0; col < width; ++col) {
        const at = from + col * 4;
        HEAPU32[(out >> 2) + row * width + col] =
            (rgba[at] << 16) | (rgba[at + 1] << 8) | rgba[at + 2];
      }
    }
    return true;
  },

  cursorShown: function() {
    const canvas = document.getElementById('screen');
    return getComputedStyle(canvas).cursor !== 'none';
  },
};

var Module = (function() {
  const query = new URLSearchParams(location.search);
  function end(status) {
    if (document.body.dataset.exitStatus !== undefined) return;
    document.body.dataset.exitStatus = String(status);
    console.log('contract page: exit status ' + status);
  }
  // The program ends by unwinding its stack with emscripten's ExitStatus,
  // from inside the promise its last suspension awaited: its end, not an
  // error of the page.
  window.addEventListener('unhandledrejection', function(event) {
    if (event.reason && event.reason.name === 'ExitStatus') event.preventDefault();
  });
  return {
    // ?arg=--gtest_filter=... passes arguments on, for a run by hand.
    arguments: query.getAll('arg'),
    print: function(line) { console.log(line); },
    printErr: function(line) { console.error(line); },
    onRuntimeInitialized: function() { kitStimulus.watchSleeps(); },
    onExit: function(code) { end(code & 255); },
    onAbort: function(what) {
      console.error('contract page: aborted: ' + what);
      end(134);
    },
  };
})();
