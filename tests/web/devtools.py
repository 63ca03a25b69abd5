"""Debian's headless Chromium driven over the DevTools protocol, and the
site served on 127.0.0.1, for the web suite (pages_test.py) and the web
benchmark (bench/web_bench.py).

One Browser is one chromium-headless-shell process (or, asked for, the
full browser in its headless mode) with a profile of its own, driven
through its first page; one Site is one HTTP server on a free port of
127.0.0.1 over a folder, which can hold back the answers under a path
until told.
"""

import atexit
import base64
import functools
import http.server
import io
import json
import os
import signal
import re
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket  # python3-websocket

BROWSER = os.environ.get('WEB_BROWSER', 'chromium-headless-shell')
# The full browser, whose headless mode has windows that have the focus or
# not, as on a desktop: its page starts without it, and keeps what the
# protocol's focus emulation gives it until that is switched off.
FULL_BROWSER = os.environ.get('WEB_FULL_BROWSER', 'chromium')


class Site:
    """The folder served on 127.0.0.1 at a free port, until close()."""

    def __init__(self, folder):
        handler = functools.partial(_QuietHandler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        self.server.gates = []
        self.url = 'http://127.0.0.1:%d/' % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def hold(self, prefix):
        """Holds back the answers to requests whose path starts with
        `prefix` (e.g. '/pic/') until the gate returned is opened."""
        gate = Gate(prefix)
        self.server.gates.append(gate)
        return gate

    def close(self):
        for gate in self.server.gates:
            gate.open()
        self.server.shutdown()
        self.server.server_close()


class Gate:
    """Requests under a path held back: `asked` is set at the first."""

    def __init__(self, prefix):
        self.prefix = prefix
        self.asked = threading.Event()
        self.opened = threading.Event()

    def open(self):
        self.opened.set()


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{'.wasm': 'application/wasm', '.js': 'text/javascript'})

    def do_GET(self):
        for gate in self.server.gates:
            if self.path.startswith(gate.prefix):
                gate.asked.set()
                gate.opened.wait()
        super().do_GET()

    def log_message(self, *args):
        pass


class DevToolsError(RuntimeError):
    pass


class Browser:
    """A headless Chromium with one page, driven over the DevTools protocol."""

    def __init__(self, extra_flags=(), timeout=60, full=False):
        self.timeout = timeout
        self.profile = tempfile.mkdtemp(prefix='web-browser-')
        flags = [FULL_BROWSER if full else BROWSER, '--headless', '--no-sandbox', '--no-first-run',
                 '--no-default-browser-check', '--disable-background-networking',
                 '--disable-component-update', '--disable-dev-shm-usage',
                 # WebGL2 on the software rasteriser, as a machine without a GPU has it
                 '--enable-unsafe-swiftshader',
                 '--remote-debugging-port=0', '--user-data-dir=' + self.profile,
                 '--window-size=1000,800']
        flags += list(extra_flags)
        flags.append('about:blank')
        # A session of its own: Debian's command is a shell script that
        # starts the browser, which starts its helpers; the whole group is
        # ended at close, none of it left behind.
        self.process = subprocess.Popen(flags, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True, start_new_session=True)
        self.log = []
        self.socket = None
        # Ended by this process's end too, however it ends short of a kill.
        atexit.register(self._signal_group, signal.SIGKILL)
        try:
            endpoint = self._endpoint()
            self.endpoint = endpoint
            port = re.match(r'ws://[^:]+:(\d+)/', endpoint).group(1)
            self.http = 'http://127.0.0.1:%s' % port
            page = self._first_page()
            self.socket = websocket.create_connection(page['webSocketDebuggerUrl'],
                                                      timeout=timeout, suppress_origin=True)
        except BaseException:
            self.close()
            raise
        self.next_id = 0
        self.events = []
        self.console = []  # (level, text) of every console call, in order
        self.exceptions = []
        self.send('Runtime.enable')
        self.send('Page.enable')

    def _endpoint(self):
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            line = self.process.stderr.readline()
            if not line:
                raise DevToolsError('the browser ended: ' + ''.join(self.log[-20:]))
            self.log.append(line)
            found = re.search(r'DevTools listening on (ws://\S+)', line)
            if found:
                # The rest of its output is read and dropped, so that it never blocks.
                threading.Thread(target=self._drain, daemon=True).start()
                return found.group(1)
        raise DevToolsError('the browser did not open its DevTools port')

    def _drain(self):
        for line in self.process.stderr:
            self.log.append(line)
            del self.log[:-200]

    def _first_page(self):
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            with urllib.request.urlopen(self.http + '/json/list', timeout=self.timeout) as answer:
                pages = [t for t in json.load(answer) if t.get('type') == 'page']
            if pages:
                return pages[0]
            time.sleep(0.1)
        raise DevToolsError('the browser has no page')

    def close(self):
        try:
            self.socket.close()
        except Exception:
            pass
        self._signal_group(signal.SIGTERM)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        # The browser and its helpers, whatever the script did.
        self._signal_group(signal.SIGKILL)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        shutil.rmtree(self.profile, ignore_errors=True)

    def _signal_group(self, number):
        try:
            os.killpg(self.process.pid, number)
        except ProcessLookupError:
            pass

    # ---- the protocol ----

    def _take(self, message):
        method = message.get('method')
        if method == 'Runtime.consoleAPICalled':
            params = message['params']
            text = ' '.join(str(a.get('value', a.get('description', ''))) for a in params['args'])
            self.console.append((params['type'], text))
        elif method == 'Runtime.exceptionThrown':
            self.exceptions.append(message['params']['exceptionDetails'])
        elif method:
            self.events.append(message)

    def send(self, method, **params):
        self.next_id += 1
        ident = self.next_id
        self.socket.send(json.dumps({'id': ident, 'method': method, 'params': params}))
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            message = json.loads(self.socket.recv())
            if message.get('id') == ident:
                if 'error' in message:
                    raise DevToolsError('%s: %s' % (method, message['error']))
                return message.get('result', {})
            self._take(message)
        raise DevToolsError(method + ': no answer')

    def pump(self, seconds):
        """Takes the page's events for this long."""
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            self.socket.settimeout(left)
            try:
                self._take(json.loads(self.socket.recv()))
            except websocket.WebSocketTimeoutException:
                return
            finally:
                self.socket.settimeout(self.timeout)

    def evaluate(self, expression, await_promise=False):
        result = self.send('Runtime.evaluate', expression=expression, returnByValue=True,
                           awaitPromise=await_promise)
        if 'exceptionDetails' in result:
            raise DevToolsError('%s: %s' % (expression, result['exceptionDetails']))
        return result['result'].get('value')

    def wait_for(self, expression, timeout=None, what=None):
        """Waits until the expression is true in the page; its value."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while time.monotonic() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            self.pump(0.05)
        raise DevToolsError('timed out waiting for ' + (what or expression))

    def renderer_peak_bytes(self):
        """The largest peak resident memory (VmHWM) of the browser's
        renderer processes, as the browser target's process list names
        them (SystemInfo.getProcessInfo) and /proc reads them."""
        socket = websocket.create_connection(self.endpoint, timeout=self.timeout,
                                             suppress_origin=True)
        try:
            socket.send(json.dumps({'id': 1, 'method': 'SystemInfo.getProcessInfo'}))
            while True:
                message = json.loads(socket.recv())
                if message.get('id') == 1:
                    break
        finally:
            socket.close()
        if 'error' in message:
            raise DevToolsError('SystemInfo.getProcessInfo: %s' % message['error'])
        peak = 0
        for process in message['result']['processInfo']:
            if process['type'] != 'renderer':
                continue
            try:
                with open('/proc/%d/status' % process['id']) as status:
                    for line in status:
                        if line.startswith('VmHWM:'):
                            peak = max(peak, int(line.split()[1]) * 1024)
            except FileNotFoundError:
                pass
        if not peak:
            raise DevToolsError('no renderer process found')
        return peak

    # ---- what a user does ----

    def open(self, url):
        self.send('Page.navigate', url=url)

    KEYS = {'Escape': ('Escape', 27), 'F1': ('F1', 112), 'F2': ('F2', 113),
            'F3': ('F3', 114), 'F12': ('F12', 123), 'KeyA': ('a', 65), 'Space': (' ', 32),
            'Tab': ('Tab', 9), 'Enter': ('Enter', 13), 'ArrowLeft': ('ArrowLeft', 37)}
    # The protocol's modifier bits.
    ALT, CTRL, META, SHIFT = 1, 2, 4, 8

    def key_change(self, code, down, modifiers=0):
        """A key (KeyboardEvent.code) goes down or up, as the keyboard sends
        it to the element that has the focus, with the modifiers held;
        returns once the page has handled it."""
        key, virtual = self.KEYS[code]
        self.send('Input.dispatchKeyEvent', type='rawKeyDown' if down else 'keyUp', code=code,
                  key=key, windowsVirtualKeyCode=virtual, nativeVirtualKeyCode=virtual,
                  modifiers=modifiers)

    def key(self, code, hold=0.15, modifiers=0):
        """Presses and releases a key, held a few frames: the programs read
        the keys once a frame."""
        self.key_change(code, True, modifiers)
        self.pump(hold)
        self.key_change(code, False, modifiers)

    # A phone held upright: 390 x 844 CSS pixels, three device pixels each,
    # a touch screen.
    PHONE = {'width': 390, 'height': 844, 'deviceScaleFactor': 3, 'mobile': True}

    def emulate_phone(self):
        self.send('Emulation.setDeviceMetricsOverride', **self.PHONE)
        self.send('Emulation.setTouchEmulationEnabled', enabled=True, maxTouchPoints=5)

    def centre(self, selector):
        """The centre of the first element matching `selector`, CSS pixels
        of the viewport."""
        return self.evaluate('(function() { const r = document.querySelector(%s)'
                             '.getBoundingClientRect();'
                             ' return [r.left + r.width / 2, r.top + r.height / 2]; })()'
                             % json.dumps(selector))

    def click(self, x, y, hold=0.05):
        """The left mouse button pressed and released at (x, y)."""
        self.send('Input.dispatchMouseEvent', type='mouseMoved', x=x, y=y)
        self.send('Input.dispatchMouseEvent', type='mousePressed', x=x, y=y, button='left',
                  buttons=1, clickCount=1)
        self.pump(hold)
        self.send('Input.dispatchMouseEvent', type='mouseReleased', x=x, y=y, button='left',
                  buttons=0, clickCount=1)

    def touch_change(self, x, y, down):
        """A finger put down at (x, y), or lifted from there (a page with
        touch emulation on)."""
        if down:
            self.send('Input.dispatchTouchEvent', type='touchStart',
                      touchPoints=[{'x': x, 'y': y}])
        else:
            self.send('Input.dispatchTouchEvent', type='touchEnd', touchPoints=[])

    def tap(self, x, y, hold=0.15):
        """A finger on (x, y) for a few frames, then lifted."""
        self.touch_change(x, y, True)
        self.pump(hold)
        self.touch_change(x, y, False)

    def screen_corner(self):
        """The top-left corner of the program's canvas (id "screen"), CSS
        pixels of the viewport; None when the page has none."""
        return self.evaluate('(function() { const c = document.getElementById("screen");'
                             ' if (!c) return null;'
                             ' const r = c.getBoundingClientRect(); return [r.left, r.top];'
                             ' })()')

    def pointer(self, x, y):
        """Moves the pointer to (x, y), CSS pixels of the page's viewport."""
        self.send('Input.dispatchMouseEvent', type='mouseMoved', x=x, y=y)

    def screenshot(self, x, y, width, height):
        """The page's pixels in that rectangle (CSS pixels), as the screen
        shows them: a PIL image, device pixels."""
        from PIL import Image  # python3-pil
        shot = self.send('Page.captureScreenshot', format='png', fromSurface=True,
                         clip={'x': x, 'y': y, 'width': width, 'height': height, 'scale': 1})
        return Image.open(io.BytesIO(base64.b64decode(shot['data']))).convert('RGB')
