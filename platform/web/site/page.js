// The page around a program (practice.html, practice_fixed.html): the
// program's lines go to the browser's console, and when it ends the page
// says so, keeps the last frame and sets data-exit-status on <body> to its
// exit status (0, or 255 when the kit could not start).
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
  return {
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
