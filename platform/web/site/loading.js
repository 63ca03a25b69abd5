// The page while a program loads (practice.html, practice_fixed.html):
// until the program's first frame is on the canvas, <progress
// id="loading"> shows the bytes fetched out of the bytes expected, and the
// status says which file is loading. The bytes expected are those of the
// files asked for so far, by their Content-Length (the bytes that arrive,
// where a server does not say or compresses on the way): a program asks
// for its font and pictures once it runs.
//
// The program's wasm is fetched from here, pre-compressed as the build
// writes it beside the page (NAME.wasm.gz, inflated in the page), and given
// to the program's script, which is started once it is in. Where that
// fails (a browser without DecompressionStream, a server without the .gz,
// no progress for 10 s), the script starts without it and fetches NAME.wasm
// itself, as it would without this page.
'use strict';

(function() {
  const program = document.body.dataset.program;
  const bar = document.getElementById('loading');
  const status = document.getElementById('status');
  const kStallMs = 10000;
  let fetched = 0, expected = 0, loading = program + '.wasm', done = false, initialized = false;

  function kilobytes(n) { return Math.ceil(n / 1024); }
  // The page's end (page.js) has the last word.
  function ended() { return document.body.dataset.exitStatus !== undefined; }
  function show() {
    if (done || ended()) return;
    bar.max = Math.max(expected, 1);
    bar.value = Math.min(fetched, bar.max);
    status.textContent = 'Loading ' + loading + ': ' + kilobytes(fetched) + ' of ' +
                         kilobytes(expected) + ' KB.';
  }

  // A response's body, read as it arrives and counted; `progress` is
  // called at each part.
  async function read(name, response, progress) {
    const encoding = response.headers.get('Content-Encoding');
    let length = Number(response.headers.get('Content-Length'));
    if (!(length >= 0) || (encoding && encoding !== 'identity')) length = 0;
    expected += length;
    loading = name.replace(/^\.\//, '');
    show();
    const reader = response.body.getReader();
    const parts = [];
    let got = 0;
    for (;;) {
      const part = await reader.read();
      if (part.done) break;
      parts.push(part.value);
      got += part.value.length;
      fetched += part.value.length;
      if (got > length) expected += got - Math.max(length, got - part.value.length);
      if (progress) progress();
      show();
    }
    const whole = new Uint8Array(got);
    let at = 0;
    for (const part of parts) {
      whole.set(part, at);
      at += part.length;
    }
    return whole.buffer;
  }

  // The kit's fetches (platform/web/fetch.cpp) read their bodies here.
  Module.readBody = function(name, response) {
    return done ? response.arrayBuffer() : read(name, response, null);
  };

  // The page says the program runs once its first frame is shown.
  const running = Module.onRuntimeInitialized;
  Module.onRuntimeInitialized = function() { initialized = true; };
  function finish() {
    done = true;
    bar.hidden = true;
    if (initialized && running && !ended()) running();
  }
  (function watch() {
    if (typeof WebKit === 'object' && WebKit.shown > 0) return finish();
    if (ended()) {
      done = true;
      bar.hidden = true;
      return;
    }
    requestAnimationFrame(watch);
  })();

  async function fetchWasm() {
    const controller = new AbortController();
    let timer = 0;
    const stall = function() {
      clearTimeout(timer);
      timer = setTimeout(function() { controller.abort(); }, kStallMs);
    };
    stall();
    try {
      const response = await fetch(program + '.wasm.gz', {signal: controller.signal});
      if (!response.ok) throw new Error('HTTP ' + response.status);
      let bytes = new Uint8Array(await read(program + '.wasm', response, stall));
      // A server may have sent the .gz with Content-Encoding: gzip, and the
      // browser inflated it already.
      if (bytes[0] === 0x1f && bytes[1] === 0x8b) {
        const inflated = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
        bytes = new Uint8Array(await new Response(inflated).arrayBuffer());
      }
      if (bytes[0] !== 0 || bytes[1] !== 0x61 || bytes[2] !== 0x73 || bytes[3] !== 0x6d) {
        throw new Error('not WebAssembly');
      }
      return bytes;
    } finally {
      clearTimeout(timer);
    }
  }

  function start() {
    const script = document.createElement('script');
    script.src = program + '.js';
    document.body.appendChild(script);
  }
  show();
  fetchWasm().then(function(bytes) { Module.wasmBinary = bytes; }, function() {}).then(start);
})();
