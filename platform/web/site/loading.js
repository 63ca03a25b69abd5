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
// no progress for 10 s), the script starts without it and the page fetches
// NAME.wasm as it is (page.js), which ends the page with 255 and why where
// that fails too.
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

  // A body's start (its response) and each part of it, counted: the bytes
  // expected grow by its Content-Length, and past it by what arrives.
  function started(name, response) {
    const encoding = response.headers.get('Content-Encoding');
    let length = Number(response.headers.get('Content-Length'));
    if (!(length >= 0) || (encoding && encoding !== 'identity')) length = 0;
    expected += length;
    loading = name.replace(/^\.\//, '');
    show();
    return {length: length, got: 0};
  }
  function counted(count, n) {
    const before = count.got;
    count.got += n;
    fetched += n;
    if (count.got > count.length) expected += count.got - Math.max(count.length, before);
    show();
  }

  // A response's body, read as it arrives and counted; `progress` is
  // called at each part.
  async function read(name, response, progress) {
    const count = started(name, response);
    const reader = response.body.getReader();
    const parts = [];
    for (;;) {
      const part = await reader.read();
      if (part.done) break;
      parts.push(part.value);
      counted(count, part.value.length);
      if (progress) progress();
    }
    const whole = new Uint8Array(count.got);
    let at = 0;
    for (const part of parts) {
      whole.set(part, at);
      at += part.length;
    }
    return whole.buffer;
  }

  // The kit's fetches (platform/web/fetch_library.js) read their bodies
  // themselves, and tell here of each: its start, then each part.
  Module.bodyStarted = function(name, response) {
    return done ? null : started(name, response);
  };
  Module.bodyRead = function(count, n) {
    if (!done && count) counted(count, n);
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
