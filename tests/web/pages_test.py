"""The programs' pages in Debian's headless Chromium, driven over the
DevTools protocol: what a user sees and does, checked against independent
oracles: the pictures decoded by Pillow and blended by formula, and the
Linux build's own frames of the same scenes (linux_frames), pixel for
pixel.

Run by ctest (tests/web/CMakeLists.txt), one test class at a time:
    WEB_SITE=build-web/site LINUX_FRAMES=build/tests/web/linux_frames \\
        /usr/bin/python3 tests/web/pages_test.py StartUp
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import numpy  # python3-numpy
from PIL import Image  # python3-pil

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools import Browser, DevToolsError, Site  # noqa: E402

SITE = os.environ.get('WEB_SITE', '')
LINUX_FRAMES = os.environ.get('LINUX_FRAMES', '')
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

WIDTH, HEIGHT = 800, 600
# The panel, as both programs draw it: the box picture at these corners,
# its label 20 pixels in, the pointer counting as over a box from its
# corner to 700 right and 50 down, ends included.
BOX_X, BOX_Y = 50, (200, 250)
HOVER_W, HOVER_H = 700, 50
LABEL_AREAS = ((66, 216, 244, 26), (66, 266, 244, 26))  # where white text may be
HALF, FULL = 128, 255
TOLERANCE = 3  # a blend rounded once; slack, not a known error
WAIT = 30      # seconds before an awaited page state counts as missing


def load_rgba(path):
    return numpy.asarray(Image.open(path).convert('RGBA')).astype(numpy.float64)


def compose(back, box, opacities):
    """The expected screen without its labels: the background (black when
    missing) with the box blended at each opacity (None: not drawn)."""
    screen = numpy.zeros((HEIGHT, WIDTH, 3))
    if back is not None:
        screen[:back.shape[0], :back.shape[1]] = back[:HEIGHT, :WIDTH, :3]
    if box is not None:
        for y0, opacity in zip(BOX_Y, opacities):
            if opacity is None:
                continue
            h = min(box.shape[0], HEIGHT - y0)
            w = min(box.shape[1], WIDTH - BOX_X)
            part = box[:h, :w]
            a = part[:, :, 3:4] / 255.0 * opacity / 255.0
            under = screen[y0:y0 + h, BOX_X:BOX_X + w]
            screen[y0:y0 + h, BOX_X:BOX_X + w] = part[:, :, :3] * a + under * (1 - a)
    return numpy.rint(screen).astype(numpy.int16)


def label_mask():
    mask = numpy.zeros((HEIGHT, WIDTH), bool)
    for x, y, w, h in LABEL_AREAS:
        mask[y:y + h, x:x + w] = True
    return mask


def differences(got, want, labels=True):
    """Pixels further than TOLERANCE from the expected screen; inside the
    label areas a white pixel matches (text)."""
    far = (numpy.abs(got.astype(numpy.int16) - want) > TOLERANCE).any(axis=2)
    if labels:
        white = (got == 255).all(axis=2) & label_mask()
        far &= ~white
    return int(far.sum())


def white_in(got, area):
    x, y, w, h = area
    return int((got[y:y + h, x:x + w] == 255).all(axis=2).sum())


def hovered(x, y):
    return tuple(FULL if BOX_X <= x <= BOX_X + HOVER_W and y0 <= y <= y0 + HOVER_H else HALF
                 for y0 in BOX_Y)


_linux = {}


def linux_frames():
    """The Linux build's frames and verdicts (linux_frames), made once."""
    if not _linux:
        if not LINUX_FRAMES or not os.access(LINUX_FRAMES, os.X_OK):
            raise AssertionError('the Linux build\'s linux_frames is needed (%r): '
                                 'cmake --build --preset default first' % LINUX_FRAMES)
        folder = tempfile.mkdtemp(prefix='linux-frames-')
        os.makedirs(os.path.join(folder, 'verdicts'))
        subprocess.run([LINUX_FRAMES, folder], cwd=ROOT, check=True, timeout=120)
        _linux['folder'] = folder
    return _linux['folder']


def linux_frame(name):
    path = os.path.join(linux_frames(), name + '.png')
    return numpy.asarray(Image.open(path).convert('RGB')).astype(numpy.int16)


class PageTest(unittest.TestCase):
    """One browser (or one a test) and the site for a test class; a page
    opened per test."""
    flags = ()
    scale = 1
    full = False  # the full browser's headless mode (devtools.FULL_BROWSER)
    browser_each_test = False

    @classmethod
    def setUpClass(cls):
        if not SITE or not os.path.isfile(os.path.join(SITE, 'practice.html')):
            raise AssertionError('no built site in WEB_SITE (%r)' % SITE)
        cls.site = Site(SITE)
        cls.back = load_rgba(os.path.join(SITE, 'pic', 'back.png'))
        cls.box = load_rgba(os.path.join(SITE, 'pic', 'select.png'))
        if not cls.browser_each_test:
            cls.browser = cls.start_browser()

    @classmethod
    def start_browser(cls):
        browser = Browser(extra_flags=cls.flags, full=cls.full)
        if cls.scale != 1:
            browser.send('Emulation.setDeviceMetricsOverride', width=1000, height=800,
                         deviceScaleFactor=cls.scale, mobile=False)
        return browser

    @classmethod
    def tearDownClass(cls):
        if not cls.browser_each_test:
            cls.browser.close()
        cls.site.close()

    def setUp(self):
        if self.browser_each_test:
            self.browser = self.start_browser()
            self.addCleanup(self.browser.close)

    def open(self, page, site=None):
        """Opens a program's page and waits for its first frame."""
        b = self.browser
        b.console.clear()
        b.exceptions.clear()
        b.open((site or self.site).url + page)
        b.wait_for('document.readyState === "complete" && typeof WebKit === "object" && '
                   '(WebKit.shown > 0 || document.body.dataset.exitStatus !== undefined)',
                   timeout=WAIT, what='the first frame of ' + page)
        self.corner = b.screen_corner()

    def frame(self):
        """The canvas as the screen shows it, in device pixels."""
        shot = self.browser.screenshot(self.corner[0], self.corner[1], WIDTH, HEIGHT)
        return numpy.asarray(shot).astype(numpy.int16)

    def settle(self, check, what):
        """Takes frames until `check(frame)` is true; the last frame."""
        deadline = time.monotonic() + WAIT
        while True:
            got = self.frame()
            if check(got):
                return got
            if time.monotonic() > deadline:
                self.fail('the page never showed ' + what)
            self.browser.pump(0.1)

    def settle_on(self, want, what):
        """Waits for exactly this frame (the Linux build's)."""
        def same(got):
            return got.shape == want.shape and (got == want).all()
        got = self.settle(lambda g: True, what)
        deadline = time.monotonic() + WAIT
        while not same(got) and time.monotonic() < deadline:
            self.browser.pump(0.1)
            got = self.frame()
        if not same(got):
            if got.shape != want.shape:
                self.fail('%s: a %s frame, not %s' % (what, got.shape, want.shape))
            diff = (got != want).any(axis=2)
            ys, xs = numpy.nonzero(diff)
            self.fail('%s: %d pixels differ from the Linux build\'s, first at (%d, %d): '
                      'got %s, want %s' % (what, diff.sum(), xs[0], ys[0], got[ys[0], xs[0]],
                                           want[ys[0], xs[0]]))
        return got

    def settle_like(self, opacities, what, back=True, box=True):
        want = compose(self.back if back else None, self.box if box else None, opacities)
        return self.settle(lambda got: differences(got, want) == 0, what)

    def point(self, x, y):
        """The pointer at drawing-area pixel (x, y), which may be off the canvas."""
        self.browser.pointer(self.corner[0] + x, self.corner[1] + y)

    def kit_lines(self):
        return [text for level, text in self.browser.console if text.startswith('kit:')]

    def exit_status(self):
        return self.browser.wait_for('document.body.dataset.exitStatus', timeout=WAIT,
                                     what='the program\'s end')

    def cpu_seconds(self):
        """The time the page's main thread has spent on tasks."""
        self.browser.send('Performance.enable')
        metrics = self.browser.send('Performance.getMetrics')['metrics']
        return next(m['value'] for m in metrics if m['name'] == 'TaskDuration')

    def assert_paused(self, what, seconds=2.0):
        """The program's loop waits: once its pump is waiting for an event,
        no frame is flipped or shown for a while, and the page's main
        thread stays nearly idle."""
        b = self.browser
        b.wait_for('WebKit.wake !== null', what='the loop paused ' + what)
        frames, shown = b.evaluate('[WebKit.frames, WebKit.shown]')
        before = self.cpu_seconds()
        start = time.monotonic()
        b.pump(seconds)
        used = self.cpu_seconds() - before
        self.assertEqual(b.evaluate('[WebKit.frames, WebKit.shown]'), [frames, shown],
                         'frames flipped or shown ' + what)
        # A loop that went on would keep the page's main thread busy.
        self.assertLess(used, 0.25 * (time.monotonic() - start),
                        'the page used %.2f s of its main thread %s' % (used, what))


class StartUp(PageTest):
    def test_practice_shows_the_background_alone(self):
        self.open('practice.html')
        got = self.settle_on(linux_frame('practice-start'), 'the Linux build\'s first frame')
        # The background as Pillow decodes it, pixel for pixel.
        self.assertEqual(differences(got, compose(self.back, None, ()), labels=False), 0)
        self.assertEqual(self.kit_lines(), [])
        self.assertIn('running', self.browser.evaluate(
            'document.getElementById("status").textContent'))
        self.assertEqual(self.browser.evaluate('document.activeElement.id'), 'screen',
                         'the canvas has the keyboard')

    def test_the_canvas_is_800_by_600(self):
        self.open('practice.html')
        size = self.browser.evaluate('(function() { const c = document.getElementById("screen");'
                                     ' const r = c.getBoundingClientRect();'
                                     ' return [r.width, r.height, c.width, c.height]; })()')
        self.assertEqual(size, [WIDTH, HEIGHT, WIDTH, HEIGHT])


class Keys(PageTest):
    def test_function_keys_show_their_label_sets(self):
        self.open('practice.html')
        self.browser.key('F1')
        f1 = self.settle_like((HALF, HALF), 'the panel after F1')
        self.settle_on(linux_frame('practice-f1-nowhere'), 'the F1 labels as on Linux')
        self.browser.key('F2')
        self.point(400, 280)
        self.settle_on(linux_frame('practice-f2-lower'), 'the F2 labels as on Linux')
        for area in LABEL_AREAS:
            self.assertGreater(white_in(f1, area), 30, 'a label is drawn in %s' % (area,))
        self.assertEqual(self.kit_lines(), [])

    def test_other_keys_leave_the_background(self):
        self.open('practice.html')
        for key in ('F3', 'KeyA', 'Space'):
            self.browser.key(key)
        self.browser.pump(0.3)
        self.assertEqual(differences(self.frame(), compose(self.back, None, ())), 0)

    def test_the_kits_keys_have_no_default_action_but_the_browsers_keep_theirs(self):
        self.open('practice.html')
        self.browser.evaluate('window.prevented = {}; window.addEventListener("keydown",'
                              ' function(e) { window.prevented[e.code] = e.defaultPrevented; })')
        for key in ('F1', 'Space', 'F12'):
            self.browser.key(key, hold=0.05)
        self.assertEqual(self.browser.evaluate('window.prevented'),
                         {'F1': True, 'Space': True, 'F12': False},
                         'F1 would open help, Space scroll; F12 is the browser\'s')


class Hover(PageTest):
    # Drawing-area pixels: the edges of each box's hover region, and the row
    # y = 250 that belongs to both.
    CASES = [(50, 200), (750, 225), (49, 225), (751, 225), (400, 199), (400, 250),
             (400, 300), (400, 301), (799, 599), (0, 0)]

    def test_the_box_under_the_pointer_is_opaque(self):
        self.open('practice.html')
        self.browser.key('F1')
        self.settle_like((HALF, HALF), 'the panel')
        for x, y in self.CASES:
            with self.subTest(x=x, y=y):
                self.point(x, y)
                self.settle_like(hovered(x, y), 'boxes %s with the pointer at (%d, %d)'
                                 % (hovered(x, y), x, y))

    def test_the_pointer_leaving(self):
        self.open('practice.html')
        self.browser.key('F1')
        self.point(100, 210)
        self.settle_on(linux_frame('practice-f1-upper'), 'the upper box opaque, as on Linux')
        # Over the page, left of the canvas: outside the drawing area.
        self.point(-10, 210)
        self.settle_like((HALF, HALF), 'both boxes half with the pointer left of the canvas')
        self.point(100, 260)
        self.settle_like((HALF, FULL), 'the lower box opaque')
        # Out of the page: the pointer is not known any more.
        self.browser.pointer(-5, -5)
        self.settle_like((HALF, HALF), 'both boxes half with the pointer off the page')


class End(PageTest):
    # A page left is gone for good, never kept for going back (pagehide not
    # persisted), whatever the browser's own policy for that is.
    flags = ('--disable-back-forward-cache',)

    # What the page heard, kept in the tab's session storage, which the page
    # opened next in the tab still reads: whether its pagehide was
    # persisted, and the exit status it set on <body>, once it did.
    HEARD = (
        'sessionStorage.clear();'
        ' window.addEventListener("pagehide", function(e) {'
        '   sessionStorage.setItem("persisted", String(e.persisted)); });'
        ' new MutationObserver(function() {'
        '   const status = document.body.dataset.exitStatus;'
        '   if (status !== undefined) sessionStorage.setItem("exitStatus", status);'
        ' }).observe(document.body, {attributes: true, attributeFilter: ["data-exit-status"]})')

    def test_escape_ends_with_status_0_and_keeps_the_last_frame(self):
        self.open('practice.html')
        self.browser.key('F1')
        self.point(100, 210)
        last = self.settle_on(linux_frame('practice-f1-upper'), 'the upper box opaque')
        self.browser.key('Escape')
        self.assertEqual(self.exit_status(), '0')
        self.assertIn('has ended', self.browser.evaluate(
            'document.getElementById("status").textContent'))
        self.browser.pump(0.3)
        self.assertTrue((self.frame() == last).all(), 'the last frame stays')
        self.assertEqual(self.kit_lines(), [])
        self.assertEqual(self.browser.exceptions, [])

    def test_the_last_frame_survives_a_ratio_change_after_the_end(self):
        # Zoom, or the window moved to another monitor: a canvas resized
        # after the end would be cleared, and nothing draws it again.
        b = self.browser
        self.open('practice.html')
        b.key('F1')
        self.point(100, 210)
        last = self.settle_on(linux_frame('practice-f1-upper'), 'the upper box opaque')
        b.key('Escape')
        self.assertEqual(self.exit_status(), '0')
        size = '[document.getElementById("screen").width, document.getElementById("screen").height]'
        try:
            b.send('Emulation.setDeviceMetricsOverride', width=1000, height=800,
                   deviceScaleFactor=2, mobile=False)
            b.wait_for('window.devicePixelRatio === 2', what='the ratio at 2')
            b.pump(0.3)
            self.assertEqual(b.evaluate(size), [WIDTH, HEIGHT], 'the ended canvas is not resized')
        finally:
            b.send('Emulation.clearDeviceMetricsOverride')
        b.wait_for('window.devicePixelRatio === 1', what='the ratio at 1 again')
        b.pump(0.3)
        self.corner = b.screen_corner()
        self.assertTrue((self.frame() == last).all(), 'the last frame stays')

    def test_the_page_closed_ends_the_program_with_status_0(self):
        b = self.browser

        def dispatch(persisted):
            return lambda: b.evaluate(
                'window.dispatchEvent(new PageTransitionEvent("pagehide", {persisted: %s}))'
                % ('true' if persisted else 'false'))
        cases = [
            # The browser's own pagehide, as when the tab is closed: the
            # program ends while the page is still there.
            ('left for another page', lambda: b.open(self.site.url + 'index.html'), False, '0'),
            # The same event, after which the page stays to be read.
            ('pagehide not persisted', dispatch(False), False, '0'),
            # Kept for going back: the program goes on.
            ('pagehide persisted', dispatch(True), True, None),
        ]
        for how, leave, persisted, status in cases:
            with self.subTest(how):
                self.open('practice.html')
                last = self.settle_on(linux_frame('practice-start'), 'the first frame')
                b.evaluate(self.HEARD)
                frames = b.evaluate('WebKit.frames')
                leave()
                b.wait_for('sessionStorage.getItem("persisted") === "%s"'
                           % ('true' if persisted else 'false'), what='pagehide heard')
                if status is None:
                    b.wait_for('WebKit.frames > %d + 10' % frames, what='the program going on')
                    self.assertIsNone(b.evaluate('sessionStorage.getItem("exitStatus")'))
                    self.assertIsNone(b.evaluate('document.body.dataset.exitStatus'))
                    continue
                self.assertEqual(b.wait_for('sessionStorage.getItem("exitStatus")',
                                            what='the program\'s end'), status)
                if how.startswith('left'):
                    continue
                self.assertIn('has ended', b.evaluate(
                    'document.getElementById("status").textContent'))
                self.assertTrue((self.frame() == last).all(), 'the last frame stays')
                self.assertEqual(self.kit_lines(), [])
                self.assertEqual(b.exceptions, [])

    def test_escape_down_before_the_first_frame_ends_it_with_nothing_drawn(self):
        b = self.browser
        nothing = compose(None, None, ())
        self.assertGreater(differences(compose(self.back, None, ()), nothing, labels=False),
                           WIDTH * HEIGHT // 2, 'the background is told from nothing drawn')
        site = Site(SITE)
        try:
            # The program asks for its pictures once the kit has started,
            # before its first frame: their answers wait until Escape is down.
            pictures = site.hold('/pic/')
            b.console.clear()
            b.exceptions.clear()
            b.open(site.url + 'practice.html')
            deadline = time.monotonic() + WAIT
            while not pictures.asked.is_set():
                if time.monotonic() > deadline:
                    self.fail('the program never asked for its pictures')
                b.pump(0.05)
            self.assertEqual(b.evaluate('[document.activeElement.id, WebKit.shown]'),
                             ['screen', 0], 'the canvas has the keyboard, nothing shown yet')
            b.key_change('Escape', True)
            pictures.open()
            self.assertEqual(self.exit_status(), '0')
            b.key_change('Escape', False)
            self.corner = b.screen_corner()
            self.assertEqual(b.evaluate('WebKit.shown'), 0, 'frames shown')
            self.assertEqual(differences(self.frame(), nothing, labels=False), 0,
                             'the canvas shows something drawn')
        finally:
            site.close()
        self.assertEqual(self.kit_lines(), [])
        self.assertEqual(b.exceptions, [])

    def test_a_failed_start_ends_with_255_and_one_line(self):
        folder = copy_site()
        try:
            page = os.path.join(folder, 'practice.html')
            with open(page) as f:
                text = f.read()
            with open(page, 'w') as f:
                f.write(text.replace('id="screen"', 'id="elsewhere"'))
            site = Site(folder)
            try:
                self.open('practice.html', site)
                self.assertEqual(self.exit_status(), '255')
            finally:
                site.close()
        finally:
            shutil.rmtree(folder)
        self.assertEqual(self.kit_lines(), [
            'kit: cannot make the back screen: the page has no canvas \'screen\' that draws '
            '(neither WebGL2 nor a 2D canvas)'])
        self.assertTrue(all(level == 'error' for level, text in self.browser.console
                            if text.startswith('kit:')), 'kit lines are console errors')


def copy_site():
    folder = tempfile.mkdtemp(prefix='web-site-')
    shutil.rmtree(folder)
    shutil.copytree(SITE, folder)
    return folder


class Pictures(PageTest):
    def test_damaged_pictures_are_refused_with_the_linux_words(self):
        verdicts = []
        with open(os.path.join(linux_frames(), 'verdicts.tsv'), encoding='utf-8') as table:
            for line in table:
                number, reason, name = line.rstrip('\n').split('\t')
                verdicts.append((os.path.join(linux_frames(), 'verdicts', number + '.png'),
                                 reason, name))
        # Two at a time: one as the background, one as the box.
        for i in range(0, len(verdicts), 2):
            pair = verdicts[i:i + 2]
            folder = copy_site()
            try:
                targets = ('back.png', 'select.png')
                for (path, _, _), target in zip(pair, targets):
                    shutil.copyfile(path, os.path.join(folder, 'pic', target))
                site = Site(folder)
                try:
                    self.open('practice_fixed.html', site)
                    self.browser.pump(0.3)
                    lines = self.kit_lines()
                finally:
                    site.close()
            finally:
                shutil.rmtree(folder)
            for (path, reason, name), target in zip(pair, targets):
                with self.subTest(picture=name):
                    mine = [l for l in lines if './pic/' + target in l]
                    if reason:
                        self.assertEqual(len(mine), 1, lines)
                        self.assertTrue(mine[0].startswith(
                            "kit: cannot load picture './pic/%s': " % target), mine[0])
                        self.assertIn(reason, mine[0])
                    else:
                        self.assertEqual(mine, [], 'a sound picture loads')

    def test_missing_pictures_are_said_and_the_labels_drawn_on_black(self):
        folder = copy_site()
        try:
            os.remove(os.path.join(folder, 'pic', 'back.png'))
            os.remove(os.path.join(folder, 'pic', 'select.png'))
            site = Site(folder)
            try:
                self.open('practice_fixed.html', site)
                got = self.settle(lambda g: white_in(g, LABEL_AREAS[0]) > 30, 'the labels')
            finally:
                site.close()
        finally:
            shutil.rmtree(folder)
        self.assertEqual(sorted(self.kit_lines()), [
            "kit: cannot load picture './pic/back.png': No such file or directory",
            "kit: cannot load picture './pic/select.png': No such file or directory"])
        self.assertEqual(differences(got, compose(None, None, ())), 0)


class Fixed(PageTest):
    def test_the_fixed_panel_as_on_linux(self):
        self.open('practice_fixed.html')
        got = self.settle_on(linux_frame('practice_fixed'), 'the fixed panel as on Linux')
        self.assertEqual(differences(got, compose(self.back, self.box, (HALF, HALF))), 0)
        for area in LABEL_AREAS:
            self.assertGreater(white_in(got, area), 30)

    def test_keys_and_pointer_change_nothing(self):
        self.open('practice_fixed.html')
        want = self.settle_on(linux_frame('practice_fixed'), 'the fixed panel')
        self.browser.key('F2')
        self.point(100, 260)
        self.browser.pump(0.3)
        self.assertTrue((self.frame() == want).all())


class DeviceScale2(PageTest):
    scale = 2

    def test_crisp_blocks_of_the_linux_frame(self):
        self.open('practice.html')
        self.assertEqual(self.browser.evaluate(
            '[document.getElementById("screen").width, document.getElementById("screen").height]'),
            [2 * WIDTH, 2 * HEIGHT])
        self.browser.key('F1')
        self.point(100, 210)
        want = linux_frame('practice-f1-upper').repeat(2, axis=0).repeat(2, axis=1)
        self.settle_on(want, 'the Linux frame in 2 x 2 blocks')
        # Half pixels of CSS map to the same drawing-area pixel.
        self.browser.pointer(self.corner[0] + 49.5, self.corner[1] + 210)
        self.settle_like_scaled((HALF, HALF))

    def settle_like_scaled(self, opacities):
        want = compose(self.back, self.box, opacities)
        self.settle(lambda got: differences(got[::2, ::2], want) == 0, 'both boxes half')


class Canvas2d(PageTest):
    """Without WebGL2: the 2D canvas path, the same pixels."""
    flags = ('--disable-webgl2',)

    def test_the_same_frame_without_webgl2(self):
        self.open('practice.html')
        self.assertFalse(self.browser.evaluate('!!WebKit.gl'), 'WebGL2 is off')
        self.browser.key('F1')
        self.point(100, 210)
        self.settle_on(linux_frame('practice-f1-upper'), 'the Linux frame on a 2D canvas')


class Pause(PageTest):
    def test_a_hidden_page_waits_and_shows_its_frame_again(self):
        b = self.browser
        self.open('practice.html')
        b.key('F1')
        self.point(100, 210)
        want = self.settle_on(linux_frame('practice-f1-upper'), 'the upper box opaque')
        window = b.send('Browser.getWindowForTarget')['windowId']
        b.send('Browser.setWindowBounds', windowId=window, bounds={'windowState': 'minimized'})
        b.wait_for('document.visibilityState === "hidden"', what='the page hidden')
        b.pump(0.5)
        before = self.cpu_seconds()
        start = time.monotonic()
        b.pump(2.0)
        used = self.cpu_seconds() - before
        # A loop that went on would keep the page's main thread busy; a
        # paused one leaves it idle.
        self.assertLess(used, 0.25 * (time.monotonic() - start),
                        'the page used %.2f s of its main thread while hidden' % used)
        shown = b.evaluate('WebKit.shown')
        b.send('Browser.setWindowBounds', windowId=window, bounds={'windowState': 'normal'})
        b.wait_for('document.visibilityState === "visible"', what='the page shown again')
        b.wait_for('WebKit.shown > %d' % shown, what='the frame shown again')
        # The page hears of the pointer again when it moves.
        self.point(100, 211)
        self.settle_on(want, 'the same frame again')



class Focus(PageTest):
    """A page that stays visible while another window has the focus. The
    full browser's headless mode has windows with a focus of their own,
    which its first window does not get by itself: the protocol's focus
    emulation gives the page the focus, and switched off leaves it without,
    as the window is. Input sent through the protocol, and the window
    brought to the front, give the window the focus for good: these tests
    send none until the end; each has a browser of its own."""
    full = True
    browser_each_test = True

    def open(self, page, site=None, focused=True):
        self.browser.send('Emulation.setFocusEmulationEnabled', enabled=focused)
        super().open(page, site)

    def lose_focus(self):
        b = self.browser
        b.send('Emulation.setFocusEmulationEnabled', enabled=False)
        b.wait_for('!document.hasFocus()', what='the page without the focus')
        self.assertEqual(b.evaluate('document.visibilityState'), 'visible')

    def test_a_visible_page_without_the_focus_pauses_until_it_has_it_again(self):
        b = self.browser
        # Each way the focus comes back; the window brought to the front
        # keeps it from then on, so that comes last.
        cases = [
            ('the focus given again',
             lambda: b.send('Emulation.setFocusEmulationEnabled', enabled=True)),
            ('the window brought to the front', lambda: b.send('Page.bringToFront')),
        ]
        self.open('practice.html')
        want = self.settle_on(linux_frame('practice-start'), 'the Linux build\'s first frame')
        for how, give_focus in cases:
            with self.subTest(how):
                self.lose_focus()
                self.assert_paused('without the focus')
                self.assertTrue((self.frame() == want).all(), 'the frame stays while paused')
                frames = b.evaluate('WebKit.frames')
                give_focus()
                b.wait_for('document.hasFocus()', what='the focus back')
                b.wait_for('WebKit.frames > %d + 10' % frames, what='the loop going on')
        # Running again, the program hears the keys and the pointer.
        b.key('F1')
        self.point(100, 210)
        self.settle_on(linux_frame('practice-f1-upper'), 'the upper box opaque')
        self.assertEqual(self.kit_lines(), [])

    def test_a_page_opened_without_the_focus_starts_paused(self):
        b = self.browser
        self.open('practice.html', focused=False)
        self.assertFalse(b.evaluate('document.hasFocus()'))
        self.assert_paused('from its start without the focus')
        self.assertEqual(b.evaluate('WebKit.frames'), 0, 'a frame of the program flipped')
        self.assertEqual(differences(self.frame(), compose(None, None, ()), labels=False), 0,
                         'the canvas shows nothing of the program')
        b.send('Emulation.setFocusEmulationEnabled', enabled=True)
        self.settle_on(linux_frame('practice-start'), 'the first frame once it has the focus')

    def test_shown_again_without_the_focus_the_frame_is_presented_once(self):
        b = self.browser
        self.open('practice_fixed.html')
        want = self.settle_on(linux_frame('practice_fixed'), 'the fixed panel')
        self.lose_focus()
        b.wait_for('WebKit.wake !== null', what='the loop paused without the focus')
        window = b.send('Browser.getWindowForTarget')['windowId']
        b.send('Browser.setWindowBounds', windowId=window, bounds={'windowState': 'minimized'})
        b.wait_for('document.visibilityState === "hidden"', what='the page hidden')
        frames, shown = b.evaluate('[WebKit.frames, WebKit.shown]')
        b.send('Browser.setWindowBounds', windowId=window, bounds={'windowState': 'normal'})
        b.wait_for('document.visibilityState === "visible"', what='the page shown again')
        # What the page showed may have been dropped while it was hidden:
        # the paused loop presents its frame once more, and draws no new one.
        b.wait_for('WebKit.shown > %d' % shown, what='the frame presented again')
        self.assertFalse(b.evaluate('document.hasFocus()'), 'still without the focus')
        self.assert_paused('shown again without the focus')
        self.assertEqual(b.evaluate('[WebKit.frames, WebKit.shown]'), [frames, shown + 1],
                         'one present, no frame of the program')
        self.settle_on(want, 'the same frame shown again')
        b.send('Emulation.setFocusEmulationEnabled', enabled=True)
        b.wait_for('WebKit.frames > %d' % frames, what='the loop going on with the focus')



# Inside each box, right of its label: where a frame scaled smoothly still
# has the box's blend alone (drawing-area pixels: x, y, width, height).
BOX_INSIDE = tuple((330, y0 + 10, 400, 30) for y0 in BOX_Y)


def mean_in(image, area, scale):
    """The mean colour of a drawing-area rectangle in an image of the
    canvas at `scale` image pixels a drawing-area pixel."""
    x, y, w, h = area
    part = image[int(round(y * scale)):int(round((y + h) * scale)),
                 int(round(x * scale)):int(round((x + w) * scale))]
    return part.reshape(-1, 3).mean(axis=0)


class ScaledPageTest(PageTest):
    """A canvas the page has fitted into a window of another size: its
    frames checked box by box, by mean colour inside each box, against the
    blend formula's at 1:1."""

    def canvas_rect(self):
        return self.browser.evaluate(
            '(function() { const r = document.getElementById("screen").getBoundingClientRect();'
            ' return [r.left, r.top, r.width, r.height]; })()')

    def scaled_frame(self):
        left, top, width, height = self.canvas_rect()
        shot = self.browser.screenshot(left, top, width, height)
        return numpy.asarray(shot).astype(numpy.float64)

    def boxes_are(self, got, opacities):
        want = compose(self.back, self.box, opacities)
        scale = got.shape[1] / WIDTH
        return all(numpy.abs(mean_in(got, area, scale) - mean_in(want, area, 1)).max() <= TOLERANCE
                   for area in BOX_INSIDE)

    def settle_boxes(self, opacities, what):
        deadline = time.monotonic() + WAIT
        while True:
            got = self.scaled_frame()
            if self.boxes_are(got, opacities):
                return got
            if time.monotonic() > deadline:
                scale = got.shape[1] / WIDTH
                self.fail('the page never showed %s: box means %s' % (
                    what, [list(numpy.rint(mean_in(got, a, scale))) for a in BOX_INSIDE]))
            self.browser.pump(0.1)

    def assert_oracle_tells_boxes_apart(self):
        """Half and full boxes, and no panel, differ well beyond the
        tolerance, so that the box means say which is shown."""
        for one, other in (((HALF, HALF), (HALF, FULL)), ((None, None), (HALF, HALF))):
            a = compose(self.back, self.box, one)
            b = compose(self.back, self.box, other)
            far = max(numpy.abs(mean_in(a, area, 1) - mean_in(b, area, 1)).max()
                      for area in BOX_INSIDE)
            self.assertGreater(far, 4 * TOLERANCE, 'the boxes %s and %s look alike' % (one, other))

    def assert_fits_the_window(self, page):
        """The canvas at 4:3 wholly inside the viewport, no scrollbar, and
        the panel's parts inside it too, none over the canvas."""
        b = self.browser
        layout = b.evaluate(
            '(function() { function box(e) { const r = e.getBoundingClientRect();'
            '   return [r.left, r.top, r.right, r.bottom]; }'
            ' const d = document.documentElement;'
            ' const parts = {};'
            ' for (const sel of ["#keys", "#status", "#hint", "#lines", ".help"]) {'
            '   const e = document.querySelector(sel);'
            '   if (e && e.getClientRects().length) parts[sel] = box(e); }'
            ' return {canvas: box(document.getElementById("screen")), parts: parts,'
            '   view: [d.clientWidth, d.clientHeight, innerWidth, innerHeight],'
            '   scroll: [d.scrollWidth, d.scrollHeight]}; })()')
        left, top, right, bottom = layout['canvas']
        view_w, view_h, inner_w, inner_h = layout['view']
        self.assertEqual((view_w, view_h), (inner_w, inner_h), page + ': a scrollbar takes room')
        self.assertLessEqual(layout['scroll'][0], view_w, page + ': the page scrolls sideways')
        self.assertLessEqual(layout['scroll'][1], view_h, page + ': the page scrolls down')
        self.assertTrue(left >= 0 and top >= 0 and right <= view_w and bottom <= view_h,
                        '%s: the canvas %s is not inside the %d x %d viewport'
                        % (page, layout['canvas'], view_w, view_h))
        self.assertAlmostEqual((right - left) * 3, (bottom - top) * 4, delta=4,
                               msg=page + ': the canvas is not 4:3')
        for name, (l, t, r, bt) in layout['parts'].items():
            self.assertTrue(l >= 0 and t >= 0 and r <= view_w + 0.5 and bt <= view_h + 0.5,
                            '%s: %s at %s is outside the viewport' % (page, name, (l, t, r, bt)))
            over = l < right and r > left and t < bottom and bt > top
            self.assertFalse(over, '%s: %s covers the canvas' % (page, name))
        return layout


class Phone(ScaledPageTest):
    """A phone held upright, as a person uses it: taps on the on-screen keys
    and on the picture."""

    @classmethod
    def start_browser(cls):
        browser = Browser()
        browser.emulate_phone()
        return browser

    def test_the_whole_page_fits_the_phone(self):
        for page, keys in (('practice.html', ['F1', 'F2', 'Escape']),
                           ('practice_fixed.html', ['Escape'])):
            with self.subTest(page=page):
                self.open(page)
                layout = self.assert_fits_the_window(page)
                width = layout['canvas'][2] - layout['canvas'][0]
                self.assertGreater(width, 0.9 * layout['view'][0],
                                   'the canvas uses the width of the phone')
                self.assertEqual(self.browser.evaluate(
                    '[].map.call(document.querySelectorAll("button[data-key]"),'
                    ' function(b) { return b.dataset.key; })'), keys)
                # Smaller than the drawing area: scaled smoothly, the drawing
                # buffer at the phone's three device pixels a CSS pixel.
                self.assertEqual(self.browser.evaluate(
                    '[WebKit.nearest, document.getElementById("screen").width]'),
                    [False, round(3 * width)])

    def test_a_tap_on_f1_then_on_box_2_lights_box_2(self):
        b = self.browser
        self.assert_oracle_tells_boxes_apart()
        self.open('practice.html')
        self.settle_boxes((None, None), 'the background alone')
        b.tap(*b.centre('button[data-key="F1"]'))
        self.settle_boxes((HALF, HALF), 'the panel after a tap on F1')
        left, top, width, height = self.canvas_rect()
        b.tap(left + 400 * width / WIDTH, top + 275 * height / HEIGHT)
        self.settle_boxes((HALF, FULL), 'box 2 lit after a tap on it')
        # The finger has lifted; the pointer stays where it was.
        frames = b.evaluate('WebKit.frames')
        b.wait_for('WebKit.frames > %d + 10' % frames, what='frames after the tap')
        self.assertTrue(self.boxes_are(self.scaled_frame(), (HALF, FULL)),
                        'box 2 went dark again once the finger lifted')
        self.assertEqual(b.evaluate('document.activeElement.id'), 'screen')
        self.assertEqual(self.kit_lines(), [])

    def test_an_on_screen_key_is_down_while_pressed(self):
        b = self.browser
        self.open('practice_fixed.html')
        b.evaluate('window.heard = []; for (const t of ["keydown", "keyup"])'
                   ' document.getElementById("screen").addEventListener(t, function(e) {'
                   '   window.heard.push(t + " " + e.code); })')
        x, y = b.centre('button[data-key="Escape"]')
        b.touch_change(x, y, True)
        b.wait_for('window.heard.length > 0', what='the key down')
        self.assertEqual(b.evaluate('window.heard'), ['keydown Escape'],
                         'only down while the finger is on it')
        b.touch_change(x, y, False)
        self.assertEqual(self.exit_status(), '0')
        self.assertEqual(b.evaluate('window.heard'), ['keydown Escape', 'keyup Escape'])


class SmallWindow(ScaledPageTest):
    """A desktop window of 500 x 400: the canvas below its full size,
    scaled smoothly, with a mouse and a keyboard."""

    @classmethod
    def start_browser(cls):
        browser = Browser()
        browser.send('Emulation.setDeviceMetricsOverride', width=500, height=400,
                     deviceScaleFactor=1, mobile=False)
        return browser

    def test_no_scrollbar(self):
        for page in ('practice.html', 'practice_fixed.html'):
            with self.subTest(page=page):
                self.open(page)
                self.assert_fits_the_window(page)
                self.assertFalse(self.browser.evaluate('WebKit.nearest'), 'scaled smoothly')

    def test_the_pointer_maps_to_the_pixel_shown_under_it(self):
        b = self.browser
        self.open('practice.html')
        b.key('F1')
        self.settle_boxes((HALF, HALF), 'the panel')
        left, top, width, height = self.canvas_rect()
        buffer_w = b.evaluate('document.getElementById("screen").width')
        ratio = buffer_w / width  # buffer pixels a CSS pixel
        per = buffer_w / WIDTH    # buffer pixels a drawing-area pixel

        def shown(b_pixel):  # the drawing-area pixel under a buffer pixel's centre
            return int((b_pixel + 0.5) / per)

        def first_buffer_pixel_of(area):
            pixel = 0
            while shown(pixel) < area:
                pixel += 1
            return pixel
        # Each edge of the hover regions, one buffer pixel in and one out.
        cases = []
        for edge_x in (BOX_X, BOX_X + HOVER_W + 1):
            bx = first_buffer_pixel_of(edge_x)
            for pixel in (bx - 1, bx):
                cases.append((pixel, first_buffer_pixel_of(225)))
        for edge_y in (BOX_Y[0], BOX_Y[1] + HOVER_H + 1):
            by = first_buffer_pixel_of(edge_y)
            for pixel in (by - 1, by):
                cases.append((first_buffer_pixel_of(400), pixel))
        for bx, by in cases:
            ax, ay = shown(bx), shown(by)
            with self.subTest(x=ax, y=ay):
                b.pointer(left + (bx + 0.5) / ratio, top + (by + 0.5) / ratio)
                self.settle_boxes(hovered(ax, ay), 'boxes %s with the pointer over (%d, %d)'
                                  % (hovered(ax, ay), ax, ay))

    def test_on_screen_keys_with_the_mouse_and_the_keyboard(self):
        b = self.browser
        self.open('practice.html')
        b.evaluate('window.heard = []; for (const t of ["keydown", "keyup"])'
                   ' document.getElementById("screen").addEventListener(t, function(e) {'
                   '   window.heard.push(t + " " + e.code); })')
        x, y = b.centre('button[data-key="F1"]')
        b.send('Input.dispatchMouseEvent', type='mouseMoved', x=x, y=y)
        b.send('Input.dispatchMouseEvent', type='mousePressed', x=x, y=y, button='left',
               buttons=1, clickCount=1)
        self.settle_boxes((HALF, HALF), 'the panel with F1 held down')
        self.assertEqual(b.evaluate('window.heard'), ['keydown F1'])
        self.assertEqual(b.evaluate('document.activeElement.id'), 'screen',
                         'the canvas keeps the keyboard')
        b.send('Input.dispatchMouseEvent', type='mouseReleased', x=x, y=y, button='left',
               buttons=0, clickCount=1)
        b.wait_for('window.heard.length === 2', what='the key up')
        self.assertEqual(b.evaluate('window.heard'), ['keydown F1', 'keyup F1'])
        # From the keyboard: Tab to the F2 button, Enter on it.
        for _ in range(2):
            b.key('Tab', hold=0.02)
        self.assertEqual(b.evaluate('document.activeElement.dataset.key'), 'F2')
        b.evaluate('window.heard = []')
        b.key_change('Enter', True)
        self.assertEqual(b.evaluate('window.heard'), ['keydown F2'])
        b.key_change('Enter', False)
        self.assertEqual(b.evaluate('window.heard'), ['keydown F2', 'keyup F2'])
        self.assertEqual(b.evaluate('document.activeElement.id'), 'screen',
                         'the canvas has the keyboard again')


class KeyboardFocus(PageTest):
    """The keyboard is the program's only while its canvas has the focus."""

    def status(self):
        return self.browser.evaluate(
            '[document.activeElement.id, getComputedStyle(document.getElementById("screen"))'
            '.outlineStyle, getComputedStyle(document.getElementById("hint")).visibility,'
            ' document.getElementById("hint").textContent]')

    def test_tab_leaves_the_canvas_and_the_keys_are_the_pages_again(self):
        b = self.browser
        self.open('practice.html')
        focused, ring, hint, words = self.status()
        self.assertEqual((focused, hint), ('screen', 'hidden'), 'focused on load')
        self.assertNotEqual(ring, 'none', 'a visible focus ring')
        b.key('Tab', hold=0.02)
        focused, ring, hint, words = self.status()
        self.assertNotEqual(focused, 'screen', 'Tab left the canvas')
        self.assertEqual((ring, hint), ('none', 'visible'))
        self.assertIn('click to play', words.lower())
        # F1 now goes to the page, not to the program.
        b.key('F1')
        frames = b.evaluate('WebKit.frames')
        b.wait_for('WebKit.frames > %d + 10' % frames, what='frames after F1')
        self.assertEqual(differences(self.frame(), compose(self.back, None, ()), labels=False), 0,
                         'the program heard F1 without the focus')
        # A click on the canvas gives it the keyboard back.
        self.browser.click(self.corner[0] + 700, self.corner[1] + 500)
        self.assertEqual(self.status()[0], 'screen')
        b.key('F1')
        self.settle_like((HALF, HALF), 'the panel after F1 with the focus back')
        # Tab on to the link: Enter on it follows it.
        for _ in range(10):
            if b.evaluate('document.activeElement.tagName') == 'A':
                break
            b.key('Tab', hold=0.02)
        b.key('Enter', hold=0.02)
        b.wait_for('location.pathname.endsWith("/index.html")', timeout=WAIT,
                   what='the link followed')

    def test_keys_with_ctrl_alt_or_meta_are_never_prevented(self):
        b = self.browser
        self.open('practice.html')
        b.evaluate('window.prevented = []; window.addEventListener("keydown", function(e) {'
                   ' window.prevented.push([e.code, e.ctrlKey, e.altKey, e.metaKey,'
                   ' e.defaultPrevented]); })')
        cases = [('ArrowLeft', b.ALT), ('KeyA', b.CTRL), ('KeyA', b.META), ('F1', b.CTRL),
                 ('Space', b.ALT), ('ArrowLeft', 0), ('KeyA', 0)]
        for code, modifiers in cases:
            b.key(code, hold=0.02, modifiers=modifiers)
        got = {(code, ctrl, alt, meta): prevented
               for code, ctrl, alt, meta, prevented in b.evaluate('window.prevented')}
        for code, modifiers in cases:
            with self.subTest(code=code, modifiers=modifiers):
                held = (code, bool(modifiers & b.CTRL), bool(modifiers & b.ALT),
                        bool(modifiers & b.META))
                self.assertIn(held, got)
                self.assertEqual(got[held], not modifiers,
                                 'prevented' if got[held] else 'not prevented')


class LinesOnPage(PageTest):
    def test_a_missing_picture_is_said_on_the_page(self):
        folder = copy_site()
        try:
            os.remove(os.path.join(folder, 'pic', 'back.png'))
            site = Site(folder)
            try:
                self.open('practice.html', site)
                b = self.browser
                b.wait_for('document.getElementById("lines").textContent.length > 0',
                           what='a line on the page')
                shown = b.evaluate('[].map.call(document.getElementById("lines").children,'
                                   ' function(e) { return e.textContent; })')
                visible = b.evaluate(
                    '(function() { const l = document.getElementById("lines")'
                    '.getBoundingClientRect(); const c = document.getElementById("screen")'
                    '.getBoundingClientRect(); return l.height > 0 && l.top >= c.bottom &&'
                    ' l.bottom <= innerHeight; })()')
            finally:
                site.close()
        finally:
            shutil.rmtree(folder)
        self.assertEqual(self.kit_lines(),
                         ["kit: cannot load picture './pic/back.png': No such file or directory"])
        self.assertEqual(shown, self.kit_lines(), 'the console\'s lines, on the page')
        self.assertTrue(visible, 'the lines are shown under the canvas, in the window')

    def test_no_lines_no_room_taken(self):
        self.open('practice.html')
        self.assertEqual(self.browser.evaluate(
            '[document.getElementById("lines").children.length,'
            ' document.getElementById("lines").getClientRects().length]'), [0, 0])


class RunAgain(PageTest):
    def test_again_after_the_end_runs_the_program_anew(self):
        b = self.browser
        self.open('practice_fixed.html')
        self.settle_on(linux_frame('practice_fixed'), 'the fixed panel')
        b.key('Escape')
        self.assertEqual(self.exit_status(), '0')
        b.evaluate('window.before = true')
        b.click(*b.centre('#again'))
        b.wait_for('window.before === undefined && document.readyState === "complete" &&'
                   ' typeof WebKit === "object" && WebKit.shown > 0', timeout=WAIT,
                   what='the program started again')
        self.assertIsNone(b.evaluate('document.body.dataset.exitStatus'))
        self.corner = b.screen_corner()
        self.settle_on(linux_frame('practice_fixed'), 'the fixed panel again')
        self.assertIn('running', b.evaluate('document.getElementById("status").textContent'))

    def test_the_status_says_paused_while_the_page_is_hidden(self):
        b = self.browser
        self.open('practice.html')
        b.wait_for('document.getElementById("status").textContent.includes("running")',
                   what='running')
        window = b.send('Browser.getWindowForTarget')['windowId']
        b.send('Browser.setWindowBounds', windowId=window, bounds={'windowState': 'minimized'})
        try:
            b.wait_for('document.visibilityState === "hidden"', what='the page hidden')
            status = b.wait_for('(function() { const s = document.getElementById("status")'
                                '.textContent; return s.includes("paused") && s; })()',
                                what='the status saying paused')
            self.assertNotIn('running', status)
        finally:
            b.send('Browser.setWindowBounds', windowId=window, bounds={'windowState': 'normal'})
        b.wait_for('document.visibilityState === "visible"', what='the page shown again')
        b.wait_for('document.getElementById("status").textContent.includes("running")',
                   what='running again')


# The font's parts as the build cuts them (tools/web/font_slices.py), read
# here on their own: a slice's pieces are (offset, length) places in the
# font file.
def slice_places(path):
    import struct
    import zlib
    with open(path, 'rb') as f:
        data = f.read()
    assert data[:4] == b'KFS1', path
    body = zlib.decompress(data[16:])
    places, at = [], 0
    while at < len(body):
        offset, length = struct.unpack_from('<II', body, at)
        places.append((offset, offset + length))
        at += 8 + length
    return places


def outline_places(characters):
    """Where the subset font file the slices are cut from holds each
    character's outline (fontTools' reading of its cmap and loca)."""
    from fontTools.ttLib import TTFont  # python3-fonttools
    font = TTFont(os.path.join(os.path.dirname(os.path.abspath(SITE)), 'font-subset', 'ipag.ttf'))
    glyf = font.reader.tables['glyf'].offset
    loca = font['loca']
    cmap = font.getBestCmap()
    order = {name: i for i, name in enumerate(font.getGlyphOrder())}
    places = {}
    for c in characters:
        g = order[cmap[ord(c)]]
        places[c] = (glyf + loca[g], glyf + loca[g + 1])
    return places


class Loading(PageTest):
    browser_each_test = True

    def fetched(self, site=None):
        """The site's files the page has fetched, by their path."""
        url = (site or self.site).url
        names = self.browser.evaluate(
            'performance.getEntriesByType("resource").map(function(e) { return e.name; })')
        return [n[len(url):] for n in names if n.startswith(url)]

    def test_the_progress_counts_the_bytes_until_the_first_frame_at_200_kb_a_second(self):
        b = self.browser
        b.send('Network.enable')
        b.send('Network.setCacheDisabled', cacheDisabled=True)
        b.send('Network.emulateNetworkConditions', offline=False, latency=20,
               downloadThroughput=200 * 1024, uploadThroughput=200 * 1024)
        b.open(self.site.url + 'practice_fixed.html')
        samples = []
        deadline = time.monotonic() + 4 * WAIT
        probe = ('(function() { const p = document.getElementById("loading");'
                 ' return [p.value, p.max, p.hidden, document.getElementById("status").textContent,'
                 ' typeof WebKit === "object" ? WebKit.shown : 0]; })()')
        while time.monotonic() < deadline:
            try:
                sample = b.evaluate(probe)
            except DevToolsError:
                sample = None  # the page not there yet
            if sample:
                samples.append(sample)
                if sample[4] > 0 and sample[2]:
                    break
            b.pump(0.05)
        self.assertTrue(samples and samples[-1][4] > 0, 'no frame at 200 KB/s')
        before = [s for s in samples if s[4] == 0 and not s[2]]
        # Seen on the way: part of the bytes in, and the file named.
        partway = [s for s in before if 0 < s[0] < s[1]]
        self.assertTrue(partway, 'the progress never showed part of the bytes: %s' % samples[:5])
        for value, top, _, words, _ in before:
            self.assertNotIn('running', words)
        self.assertTrue(any(s[3].startswith('Loading practice_fixed.wasm: ') for s in before),
                        [s[3] for s in before][:10])
        self.assertTrue(any(s[3].startswith('Loading font/') for s in before),
                        sorted(set(s[3].split(':')[0] for s in before)))
        values = [s[0] for s in before]
        self.assertEqual(values, sorted(values), 'the bytes fetched never go back')
        # At the first frame: hidden, the program said to run, and every
        # byte the program asked for counted: the files' own sizes.
        value, top, hidden, words, _ = samples[-1]
        self.assertTrue(hidden)
        self.assertIn('running', words)
        files = [n for n in self.fetched() if n.endswith('.wasm.gz') or n.startswith(('font/', 'pic/'))]
        self.assertIn('practice_fixed.wasm.gz', files)
        self.assertIn('font/ipag.base', files)
        sizes = sum(os.path.getsize(os.path.join(SITE, n)) for n in set(files))
        self.assertEqual([value, top], [sizes, sizes], files)

    def test_a_slice_is_fetched_only_when_text_needs_one_of_its_characters(self):
        self.open('practice.html')
        self.settle_on(linux_frame('practice-start'), 'the background alone')
        fetched = self.fetched()
        self.assertIn('font/ipag.base', fetched)
        self.assertEqual([n for n in fetched if n.endswith('.slice')], [],
                         'the first screen draws no text')
        self.browser.key('F1')
        self.settle(lambda g: white_in(g, LABEL_AREAS[0]) > 30 and white_in(g, LABEL_AREAS[1]) > 30,
                    'the labels of F1')
        slices = sorted(set(n for n in self.fetched() if n.endswith('.slice')))
        self.assertTrue(slices)
        # The labels' characters (the readings of the F1 set, src/panel/panel.h).
        outlines = outline_places('F1を押した時の選択肢1' + '選択肢2')
        places = {n: slice_places(os.path.join(SITE, n)) for n in slices}

        def holds(name, place):
            return any(a <= place[0] and place[1] <= b for a, b in places[name])
        for c, place in outlines.items():
            self.assertTrue(any(holds(n, place) for n in slices), 'no slice fetched holds %s' % c)
        for name in slices:
            self.assertTrue(any(holds(name, place) for place in outlines.values()),
                            '%s holds none of the labels\' characters' % name)
        self.assertEqual(self.kit_lines(), [])

    def test_served_as_serve_web_sh_serves_it_the_gz_copies_go_compressed(self):
        sys.path.insert(0, os.path.join(ROOT, 'tools', 'web'))
        import serve  # noqa: E402  tools/web/serve.py, serve-web.sh's server
        import threading
        serving = serve.server(SITE, 0, quiet=True)
        threading.Thread(target=serving.serve_forever, daemon=True).start()
        url = 'http://127.0.0.1:%d/' % serving.server_address[1]
        b = self.browser
        try:
            b.send('Network.enable')
            b.events.clear()
            self.open('practice_fixed.html', type('Served', (), {'url': url}))
            self.settle_on(linux_frame('practice_fixed'), 'the fixed panel as on Linux')
        finally:
            serving.shutdown()
            serving.server_close()
        encodings = {}
        for event in b.events:
            if event['method'] == 'Network.responseReceived':
                response = event['params']['response']
                headers = {k.lower(): v for k, v in response['headers'].items()}
                encodings[response['url'][len(url):]] = headers.get('content-encoding', '')
        self.assertEqual(encodings.get('practice_fixed.js'), 'gzip', encodings)
        # The .wasm.gz is asked for by its name, and sent as it is.
        self.assertEqual(encodings.get('practice_fixed.wasm.gz'), '', encodings)
        self.assertNotIn('practice_fixed.wasm', encodings)
        self.assertEqual(encodings.get('font/ipag.base'), '', encodings)
        self.assertEqual(self.kit_lines(), [])

    def test_without_the_gz_copy_the_program_fetches_its_wasm_itself(self):
        folder = copy_site()
        try:
            os.remove(os.path.join(folder, 'practice_fixed.wasm.gz'))
            site = Site(folder)
            try:
                self.open('practice_fixed.html', site)
                self.settle_on(linux_frame('practice_fixed'), 'the fixed panel as on Linux')
                fetched = self.fetched(site)
            finally:
                site.close()
        finally:
            shutil.rmtree(folder)
        self.assertIn('practice_fixed.wasm.gz', fetched, 'the copy asked for first')
        self.assertIn('practice_fixed.wasm', fetched)
        self.assertIn('running', self.browser.evaluate(
            'document.getElementById("status").textContent'))
        self.assertTrue(self.browser.evaluate('document.getElementById("loading").hidden'))

    def test_a_slice_missing_is_said_once_and_its_characters_draw_empty(self):
        folder = copy_site()
        try:
            # Only the first slice (ASCII and kana) is left.
            for name in os.listdir(os.path.join(folder, 'font')):
                if name.endswith('.slice') and name != 'ipag-000.slice':
                    os.remove(os.path.join(folder, 'font', name))
            site = Site(folder)
            try:
                self.open('practice_fixed.html', site)
                got = self.settle(lambda g: white_in(g, LABEL_AREAS[0]) > 30, 'the kana')
                self.browser.pump(0.3)
                lines = self.kit_lines()
                self.assertNotIn('exitStatus', self.browser.evaluate(
                    'JSON.stringify(document.body.dataset)'))
            finally:
                site.close()
        finally:
            shutil.rmtree(folder)
        # One line for each slice of 選, 択 and 肢, each once.
        self.assertEqual(len(lines), len(set(lines)), lines)
        self.assertTrue(1 <= len(lines) <= 3, lines)
        for line in lines:
            self.assertRegex(line, r"^kit: cannot fetch the font's slice 'font/ipag-\d{3}\.slice': "
                                   r"No such file or directory; its characters draw empty$")
        self.assertGreater(white_in(got, LABEL_AREAS[1]), 30)

if __name__ == '__main__':
    unittest.main()
