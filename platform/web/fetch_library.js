// The web kit's fetches in the page (an emscripten JavaScript library):
// each file fetched beside the page, its body read through a stream
// reader as it arrives. fetch.cpp calls these; what a code means there is
// said in words there.
//
// Codes: 0 done; an HTTP status of a refusal; -1 nothing answered (no
// server, a file:// page, a network error); -3 a folder; -4 no progress
// for the stall time; -5 too many redirects; -6 the body's content
// encoding damaged or cut short; -7 the body broken off by the network.

mergeInto(LibraryManager.library, {
  $WebFetch: {
    stallMs: 10000,  // kWebStallSeconds (fetch.h)
    open: {},        // the fetches under way by id
    nextId: 1,

    // Runs `start(signal)` (a fetch, a read), giving up once it has made
    // no progress for the stall time: the fetch is then aborted.
    watched: function(f, start) {
      const timer = setTimeout(function() {
        f.stalled = true;
        f.controller.abort();
      }, WebFetch.stallMs);
      return start().finally(function() { clearTimeout(timer); });
    },
    pieceBytes: 1 << 18,  // read at a time into a fetch's own buffer
    // The body's reader: where the browser allows it, one that reads into
    // the fetch's own buffer, the same one again and again, so that a body
    // of gigabytes read and dropped leaves no garbage behind it.
    reader: function(f, body) {
      try {
        f.reader = body.getReader({mode: 'byob'});
        f.buffer = new ArrayBuffer(WebFetch.pieceBytes);
      } catch (e) {
        f.reader = body.getReader();
      }
    },
    // The next piece of the body into f.piece, or f.done at its end, or
    // f.code when it cannot be read on. The piece read before is done with.
    next: async function(f) {
      try {
        const r = await WebFetch.watched(f, function() {
          return f.buffer ? f.reader.read(new Uint8Array(f.buffer)) : f.reader.read();
        });
        if (f.buffer && r.value) f.buffer = r.value.buffer;  // handed back
        if (r.done) {
          f.done = true;
          f.piece = null;
        } else {
          f.piece = r.value;
          f.at = 0;
          if (f.count) Module['bodyRead'](f.count, r.value.length);
        }
      } catch (e) {
        f.code = f.stalled ? -4 : f.encoding ? -6 : -7;
      }
    },
    // Why a fetch that failed before its headers failed: a server that
    // answers with a redirect, when the fetch that follows redirects
    // failed, redirects too many times.
    whyNoAnswer: async function(url, f) {
      if (f.stalled) return -4;
      const probe = {controller: new AbortController()};
      try {
        const response = await WebFetch.watched(probe, function() {
          return fetch(url, {cache: 'no-cache', redirect: 'manual',
                             signal: probe.controller.signal});
        });
        const code = response.type === 'opaqueredirect' ? -5 : -1;
        if (response.body) response.body.cancel().catch(function() {});
        return code;
      } catch (e) {
        return probe.stalled ? -4 : -1;
      }
    },
  },

  // Fetches `path` and waits for its headers: 0, with the fetch's id in
  // *id, the body's length in *size (-1 when not told: no length, or a
  // content encoding, whose length is not the body's) and the encoding's
  // name in `encoding` (16 bytes); a code otherwise.
  kit_fetch_open__deps: ['$WebFetch', '$Asyncify'],
  kit_fetch_open__sig: 'iiiii',
  kit_fetch_open: function(path, id, size, encoding) {
    return Asyncify.handleAsync(async function() {
      const asked = UTF8ToString(path);
      if (asked.endsWith('/')) return -3;
      const f = {controller: new AbortController(), reader: null, buffer: null, piece: null,
                 at: 0, done: false, code: 0, stalled: false, encoding: '', count: null};
      let response;
      try {
        response = await WebFetch.watched(f, function() {
          return fetch(asked, {cache: 'no-cache', signal: f.controller.signal});
        });
      } catch (e) {
        return WebFetch.whyNoAnswer(asked, f);
      }
      // A server answers for a folder named without its slash with a
      // redirect to it with the slash (its listing or its index page).
      const folder = response.redirected && new URL(response.url).pathname.endsWith('/');
      if (folder || !response.ok) {
        if (response.body) response.body.cancel().catch(function() {});
        return folder ? -3 : response.status || -1;
      }
      const coding = (response.headers.get('content-encoding') || '').trim().toLowerCase();
      f.encoding = coding === 'identity' ? '' : coding;
      const length = response.headers.get('content-length');
      const told = length !== null && /^\s*\d+\s*$/.test(length) && !f.encoding;
      HEAPF64[size >> 3] = told ? Number(length) : -1;
      stringToUTF8(f.encoding, encoding, 16);
      // The page counts the bytes while it shows its progress (loading.js).
      if (Module['bodyStarted']) f.count = Module['bodyStarted'](asked, response);
      if (response.body) WebFetch.reader(f, response.body);
      if (!f.reader) f.done = true;
      const at = WebFetch.nextId++;
      WebFetch.open[at] = f;
      HEAP32[id >> 2] = at;
      return 0;
    });
  },

  // Up to `count` bytes of what has arrived, into `to`: the count; 0 at
  // the body's end; -1 when it cannot be read on (kit_fetch_code); -2 when
  // nothing is there yet (kit_fetch_more waits for it).
  kit_fetch_take__deps: ['$WebFetch'],
  kit_fetch_take: function(id, to, count) {
    const f = WebFetch.open[id];
    if (f.piece && f.at < f.piece.length) {
      const n = Math.min(count, f.piece.length - f.at);
      HEAPU8.set(f.piece.subarray(f.at, f.at + n), to);
      f.at += n;
      return n;
    }
    if (f.code) return -1;
    return f.done ? 0 : -2;
  },

  // Drops up to `count` bytes of what has arrived: the count dropped.
  kit_fetch_drop__deps: ['$WebFetch'],
  kit_fetch_drop: function(id, count) {
    const f = WebFetch.open[id];
    if (!f.piece) return 0;
    const n = Math.min(count, f.piece.length - f.at);
    f.at += n;
    return n;
  },

  // Waits for the next piece of the body (or its end): 0, or the code of
  // why it cannot be read on.
  kit_fetch_more__deps: ['$WebFetch', '$Asyncify'],
  kit_fetch_more__sig: 'ii',
  kit_fetch_more: function(id) {
    return Asyncify.handleAsync(async function() {
      const f = WebFetch.open[id];
      if (!f.done && !f.code) await WebFetch.next(f);
      return f.code;
    });
  },

  // Drops the next `count` bytes as they arrive, none of them kept: 0 (at
  // the body's end too), or the code of why it cannot be read on.
  kit_fetch_skip__deps: ['$WebFetch', '$Asyncify'],
  kit_fetch_skip__sig: 'iid',
  kit_fetch_skip: function(id, count) {
    return Asyncify.handleAsync(async function() {
      const f = WebFetch.open[id];
      while (count > 0 && !f.code) {
        if (f.piece && f.at < f.piece.length) {
          const n = Math.min(count, f.piece.length - f.at);
          f.at += n;
          count -= n;
        } else if (f.done) {
          break;
        } else {
          await WebFetch.next(f);
        }
      }
      return f.code;
    });
  },

  kit_fetch_code__deps: ['$WebFetch'],
  kit_fetch_code: function(id) { return WebFetch.open[id].code; },

  // Stops the fetch: what has not arrived is not waited for.
  kit_fetch_close__deps: ['$WebFetch'],
  kit_fetch_close: function(id) {
    const f = WebFetch.open[id];
    if (!f) return;
    delete WebFetch.open[id];
    if (!f.done) {
      if (f.reader) f.reader.cancel().catch(function() {});
      f.controller.abort();
    }
  },
});
