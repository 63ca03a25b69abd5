"""The pages against a server that misbehaves, a program that cannot be
fetched, and a WebGL context lost for good, in Debian's headless Chromium.

The server is the tests' own (HostileSite): the built site on 127.0.0.1 at
a free port, with faults for chosen paths. Its bodies are made as they are
sent, never written to disk (the gigabyte ones are zeros). The words the
pages say are checked against the Linux build's for the same files (the
shared verdict table, tests/common/picture_verdicts.cpp, which the
contract suite holds every backend to), pixels against Pillow's decoding
of the pictures and the Linux build's frames.

Run by ctest (tests/web/CMakeLists.txt), one test class at a time:
    WEB_SITE=build-web/site LINUX_FRAMES=build/tests/web/linux_frames \\
        /usr/bin/python3 tests/web/server_test.py Server
"""

import functools
import gzip
import http.server
import os
import shutil
import struct
import sys
import threading
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools import Browser  # noqa: E402
from pages_test import (FULL, HALF, LABEL_AREAS, SITE, WAIT, PageTest, compose,  # noqa: E402
                        copy_site, differences, linux_frame, linux_frames, white_in)

STALL = 10  # seconds without progress before a fetch is given up (fetch.h)
MIB = 1 << 20
SPARSE_TEXT = 1 << 30          # a text chunk of 1 GiB, zeros
OVERLONG_TEXT = 2306867200     # a text chunk claiming 2.2 GB: more than a chunk may hold
MEMORY_SLACK = 64 * MIB        # renderer memory allowed above the good picture's


def site_file(*parts, mode='rb'):
    with open(os.path.join(SITE, *parts), mode) as f:
        return f.read()


def chunk_header(length, kind):
    return struct.pack('>I', length) + kind


class HostileSite:
    """The site on 127.0.0.1 at a free port, answering `faults[path]`
    (a function of the request handler) instead of the file where one is
    set; until close()."""

    def __init__(self, folder=SITE):
        self.folder = folder
        self.faults = {}
        self.released = threading.Event()  # ends the stalled answers
        self.sent = {}                     # bytes of body sent, by path, for the faults that count
        handler = functools.partial(_HostileHandler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        self.server.daemon_threads = True
        self.server.site = self
        self.url = 'http://127.0.0.1:%d/' % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def file(self, path):
        with open(os.path.join(self.folder, path.lstrip('/')), 'rb') as f:
            return f.read()

    def close(self):
        self.released.set()
        self.server.shutdown()
        self.server.server_close()


class _HostileHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{'.wasm': 'application/wasm', '.js': 'text/javascript'})

    def do_GET(self):
        fault = self.server.site.faults.get(self.path.split('?')[0])
        if fault is None:
            return super().do_GET()
        try:
            fault(self)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def headers_for(self, length, kind='image/png', extra=()):
        self.send_response(200)
        self.send_header('Content-Type', kind)
        self.send_header('Content-Length', str(length))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()

    def log_message(self, *args):
        pass


# ---- the faults: each a function of the request handler ----

def stalled(body):
    """The headers and half the body, then nothing, the connection kept."""
    def answer(h):
        h.headers_for(len(body), 'application/octet-stream')
        h.wfile.write(body[:len(body) // 2])
        h.wfile.flush()
        h.server.site.released.wait(WAIT * 4)
    return answer


def redirect_loop(h):
    h.send_response(302)
    h.send_header('Location', h.path)
    h.send_header('Content-Length', '0')
    h.end_headers()


def cut_short(body, claimed):
    """A Content-Length of `claimed` bytes, and the connection closed after
    `body`."""
    def answer(h):
        h.headers_for(claimed)
        h.wfile.write(body)
    return answer


def gzipped(body, damaged):
    """The body gzip-encoded, its length right; damaged: its first deflate
    block of a type the format does not have, which no decoder takes."""
    def answer(h):
        coded = bytearray(gzip.compress(body, mtime=0))
        if damaged:
            coded[10] |= 0x06  # after the 10-byte header: BTYPE 11
        h.headers_for(len(coded), extra=(('Content-Encoding', 'gzip'),))
        h.wfile.write(bytes(coded))
    return answer


def dropped(h):
    """The connection closed without an answer."""
    h.close_connection = True


def not_found(h):
    h.send_error(404)


def with_text_chunk(picture, length, path):
    """The picture with a text chunk of `length` zeros after its header,
    sent as it is made, its Content-Length the whole file's; the bytes
    sent counted in site.sent[path], whether or not the page reads them
    all."""
    head, tail = picture[:33], picture[33:]  # the signature and IHDR; the rest
    crc = 0
    if length < 1 << 31:
        crc = zlib.crc32(b'tEXt')
        block = bytes(MIB)
        for _ in range(length // MIB):
            crc = zlib.crc32(block, crc)
        crc = zlib.crc32(bytes(length % MIB), crc)
    start = head + chunk_header(length, b'tEXt')
    end = struct.pack('>I', crc & 0xFFFFFFFF) + tail

    def answer(h):
        site = h.server.site
        site.sent[path] = 0
        h.headers_for(len(start) + length + len(end))
        h.wfile.write(start)
        block = bytes(MIB)
        left = length
        while left > 0:
            n = min(left, MIB)
            h.wfile.write(block[:n])
            site.sent[path] += n
            left -= n
        h.wfile.write(end)
        site.sent[path] += len(end)
    return answer


def linux_verdict(name):
    """The Linux build's verdict for a file of the shared table: its bytes
    and the words it is refused with."""
    folder = linux_frames()
    with open(os.path.join(folder, 'verdicts.tsv'), encoding='utf-8') as table:
        for line in table:
            number, reason, verdict = line.rstrip('\n').split('\t')
            if verdict == name:
                with open(os.path.join(folder, 'verdicts', number + '.png'), 'rb') as f:
                    return f.read(), reason
    raise AssertionError('no verdict named %r' % name)


class HostileTest(PageTest):
    def open_hostile(self, page, faults):
        site = HostileSite()
        self.addCleanup(site.close)
        site.faults.update(faults)
        self.open(page, site)
        return site

    def status(self):
        return self.browser.evaluate('document.getElementById("status").textContent')

    def assert_runs_on(self, want, what):
        """The program goes on, shows `want` (a frame check), and Escape
        still ends it with status 0."""
        self.settle(want, what)
        self.assertIsNone(self.browser.evaluate('document.body.dataset.exitStatus'))
        self.browser.key('Escape')
        self.assertEqual(self.exit_status(), '0')


class Server(HostileTest):
    def test_faults_of_the_server_are_said_and_the_program_runs_on(self):
        back = site_file('pic', 'back.png')
        cut, cut_reason = linux_verdict('cut short in the image data')
        picture = "kit: cannot load picture './pic/back.png': "
        # (what, the faults, the kit line or its start, whole line or start)
        cases = [
            ('stalled mid-body', {'/pic/back.png': stalled(back)},
             picture + 'the server stopped sending it (nothing came for %d s)' % STALL, True),
            ('a redirect loop', {'/pic/back.png': redirect_loop},
             picture + 'too many redirects (the server keeps sending the page elsewhere)', True),
            # The file of the Linux verdict, served with a length longer than it.
            ('a Content-Length longer than the body', {'/pic/back.png': cut_short(cut, len(cut) * 2)},
             picture + cut_reason, False),
            ('a damaged gzip body', {'/pic/back.png': gzipped(back, True)},
             picture + 'its gzip encoding from the server is damaged or cut short', True),
        ]
        for what, faults, line, whole in cases:
            with self.subTest(what):
                self.open_hostile('practice_fixed.html', faults)
                self.browser.pump(0.3)
                lines = self.kit_lines()
                self.assertEqual(len(lines), 1, lines)
                if whole:
                    self.assertEqual(lines[0], line)
                else:
                    self.assertTrue(lines[0].startswith(line), lines[0])
                # The box and its labels on black: the rest drawn without the background.
                want = compose(None, self.box, (HALF, HALF))
                self.assert_runs_on(lambda got: differences(got, want) == 0,
                                    'the panel without its background')

    def test_a_font_that_stalls_is_given_up_and_the_pictures_drawn(self):
        # The font's base, which every text needs (its slices come after it).
        font = site_file('font', 'ipag.base')
        self.open_hostile('practice_fixed.html', {'/font/ipag.base': stalled(font)})
        self.browser.pump(0.3)
        self.assertEqual(self.kit_lines()[:1], [
            "kit: cannot open the font 'font/ipag.base': the server stopped sending it "
            "(nothing came for %d s)" % STALL])
        want = compose(self.back, self.box, (HALF, HALF))
        self.assert_runs_on(lambda got: differences(got, want, labels=False) == 0,
                            'the panel without its labels')
        self.assertEqual(white_in(self.frame(), LABEL_AREAS[0]), 0, 'no label drawn')

    def test_a_gzip_encoded_picture_loads_as_the_file(self):
        back = site_file('pic', 'back.png')
        box = site_file('pic', 'select.png')
        self.open_hostile('practice_fixed.html', {'/pic/back.png': gzipped(back, False),
                                                  '/pic/select.png': gzipped(box, False)})
        self.settle_on(linux_frame('practice_fixed'), 'the fixed panel as on Linux')
        self.assertEqual(self.kit_lines(), [])


class BigChunks(HostileTest):
    """A text chunk of a gigabyte is dropped as it arrives; one claiming
    more than a chunk may hold is refused at its header."""

    def peak_with(self, faults):
        self.browser = Browser()
        self.addCleanup(self.browser.close)
        site = self.open_hostile('practice_fixed.html', faults)
        self.browser.wait_for('WebKit.shown > 0', timeout=WAIT * 4, what='the first frame')
        return site, self.browser.renderer_peak_bytes()

    def test_a_gigabyte_text_chunk_costs_no_memory(self):
        back = site_file('pic', 'back.png')
        _, good = self.peak_with({})
        self.settle_on(linux_frame('practice_fixed'), 'the fixed panel')
        self.browser.close()
        site, sparse = self.peak_with(
            {'/pic/back.png': with_text_chunk(back, SPARSE_TEXT, '/pic/back.png')})
        self.assertGreater(site.sent['/pic/back.png'], SPARSE_TEXT, 'the chunk was sent whole')
        self.settle_on(linux_frame('practice_fixed'), 'the fixed panel, its background loaded')
        self.assertEqual(self.kit_lines(), [])
        self.assertLessEqual(sparse - good, MEMORY_SLACK,
                             'renderer peak %d MB with the chunk, %d MB without'
                             % (sparse // MIB, good // MIB))

    def test_a_chunk_claiming_more_than_a_chunk_may_hold_is_refused_at_its_header(self):
        back = site_file('pic', 'back.png')
        _, reason = linux_verdict('a text chunk claiming more than a chunk may hold')
        self.assertIn('claims %d bytes' % OVERLONG_TEXT, reason)
        site, _ = self.peak_with(
            {'/pic/back.png': with_text_chunk(back, OVERLONG_TEXT, '/pic/back.png')})
        self.browser.pump(0.3)
        self.assertEqual(self.kit_lines(),
                         ["kit: cannot load picture './pic/back.png': " + reason])
        want = compose(None, self.box, (HALF, HALF))
        self.settle(lambda got: differences(got, want) == 0, 'the panel without its background')
        # The page stopped the fetch at the header: the server's writes
        # failed long before the chunk's end (what the network buffers aside).
        self.assertLess(site.sent['/pic/back.png'], 256 * MIB, 'the chunk was read on')


class ProgramLoad(HostileTest):
    """The program's .wasm cannot be had: the page ends with 255 and says
    why on the page."""

    def ended_with(self, url):
        b = self.browser
        b.open('about:blank')
        b.wait_for('location.href === "about:blank"', what='a blank page')
        b.console.clear()
        b.open(url)
        self.assertEqual(b.wait_for('document.body && document.body.dataset.exitStatus',
                                    timeout=WAIT + 2 * STALL, what='the page\'s end'), '255')
        return self.status()

    def test_a_program_that_cannot_be_fetched_ends_the_page_with_255(self):
        wasm = site_file('practice.wasm')
        csp = ("<meta http-equiv=\"Content-Security-Policy\" content=\"connect-src 'none'\">")
        page = site_file('practice.html', mode='r').replace('<head>', '<head>' + csp)

        def served(body, kind):
            return lambda h: (h.headers_for(len(body), kind), h.wfile.write(body))
        cases = [
            ('not found', {'/practice.wasm': not_found}, 'the server answers HTTP 404'),
            ('not a program', {'/practice.wasm': served(b'\0asm' + bytes(64), 'application/wasm')},
             'practice.wasm is not a program this page can run (CompileError'),
            ('the connection dropped', {'/practice.wasm': dropped},
             'practice.wasm could not be fetched (no answer from the server)'),
            ('stalled mid-body', {'/practice.wasm': stalled(wasm)},
             'the server stopped sending practice.wasm (nothing came for %d s)' % STALL),
            ('the body cut short', {'/practice.wasm': cut_short(wasm[:1000], len(wasm))},
             'the server broke off sending practice.wasm'),
            ('connect-src \'none\'', {'/practice.html': served(page.encode(), 'text/html')},
             'the page\'s Content-Security-Policy forbids fetching practice.wasm'),
        ]
        for what, faults, words in cases:
            with self.subTest(what):
                site = HostileSite()
                try:
                    site.faults.update(faults)
                    # The page tries the pre-compressed .wasm.gz first: the same fault there.
                    if '/practice.wasm' in faults:
                        site.faults['/practice.wasm.gz'] = faults['/practice.wasm']
                    status = self.ended_with(site.url + 'practice.html')
                finally:
                    site.close()
                self.assertTrue(status.startswith('practice cannot start: '), status)
                self.assertIn(words, status)
                self.assertIn(('error', status), self.browser.console, 'said in the console too')

    def test_a_page_at_its_address_with_a_slash_added_runs_from_its_own(self):
        # A server that takes what follows a file's name as extra path (as
        # Apache's AcceptPathInfo does) serves the page at practice.html/,
        # where the page's own files would be looked for under it.
        page = site_file('practice.html')
        served = lambda h: (h.headers_for(len(page), 'text/html'), h.wfile.write(page))
        site = self.open_hostile('practice.html/', {'/practice.html/': served})
        b = self.browser
        self.assertEqual(b.evaluate('location.href'), site.url + 'practice.html')
        self.assertIsNone(b.evaluate('document.body.dataset.exitStatus'))
        self.assertGreater(b.evaluate('WebKit.shown'), 0)

    def test_a_page_opened_as_a_file_says_to_serve_it_over_http(self):
        status = self.ended_with('file://' + os.path.abspath(os.path.join(SITE, 'practice.html')))
        self.assertIn('served over http', status)
        self.assertIn('tools/serve-web.sh', status)


class ContextLost(PageTest):
    """The WebGL2 context lost and never given back: the page draws
    through a 2D canvas from the next flip."""

    def test_a_context_lost_for_good_draws_through_a_2d_canvas(self):
        b = self.browser
        self.open('practice.html')
        self.settle_on(linux_frame('practice-start'), 'the first frame on WebGL2')
        self.assertTrue(b.evaluate('!!WebKit.gl'), 'WebGL2 at the start')
        shown = b.evaluate('WebKit.shown')
        b.evaluate('window.lose = WebKit.gl.getExtension("WEBGL_lose_context");'
                   ' window.lose.loseContext()')
        b.wait_for('WebKit.context2d !== null && WebKit.shown > %d' % shown,
                   what='a frame through the 2D canvas')
        self.assertFalse(b.evaluate('!!WebKit.gl'))
        self.corner = b.screen_corner()
        # The frame again, as Pillow decodes the background.
        got = self.settle_on(linux_frame('practice-start'), 'the first frame on the 2D canvas')
        self.assertEqual(differences(got, compose(self.back, None, ()), labels=False), 0)
        # The keys, the on-screen keys, the pointer and the focus reach the
        # program as before.
        self.assertEqual(b.evaluate('document.activeElement.id'), 'screen')
        b.key('F1')
        self.point(100, 210)
        self.settle_like((FULL, HALF), 'the upper box lit on the 2D canvas')
        self.settle_on(linux_frame('practice-f1-upper'), 'the Linux frame on the 2D canvas')
        b.click(*b.centre('button[data-key="F2"]'))
        self.point(100, 260)
        self.settle_on(linux_frame('practice-f2-lower'), 'the F2 labels after the F2 button')
        self.assertEqual(b.evaluate('document.activeElement.id'), 'screen')
        self.assertEqual(self.kit_lines(), [])
        self.assertEqual(b.exceptions, [])


if __name__ == '__main__':
    unittest.main()
