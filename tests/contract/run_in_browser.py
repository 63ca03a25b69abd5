"""Runs a test page built to wasm (the kit-contract suite,
contract_tests.html) in Debian's headless Chromium, over the DevTools
protocol (tests/web/devtools.py), and passes its GoogleTest output on.

The page's folder is served on 127.0.0.1; the browser, a process group of
its own, is ended whatever happens. The page asks through the binding
stimulusAsk for what only the browser can do (stimulus_web.cpp): hide or
show its window, set its device-pixel ratio or put its own back.

Fails (status 1) when the browser cannot start, a test fails, no test ran,
the page threw, or it did not end within the time given:
    /usr/bin/python3 tests/contract/run_in_browser.py FOLDER PAGE SECONDS
"""

import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'web'))
from devtools import Browser, Site  # noqa: E402

# A hidden page's timers and frames kept on time: the suite hides the page
# to make it inactive, and times what happens meanwhile.
FLAGS = ('--disable-background-timer-throttling', '--disable-renderer-backgrounding',
         '--disable-backgrounding-occluded-windows')


def answer(browser, window, payload):
    """Does what the page asked."""
    what = payload
    scale = re.match(r'scale ([0-9]+)$', what)
    if what in ('hide', 'show'):
        state = 'minimized' if what == 'hide' else 'normal'
        browser.send('Browser.setWindowBounds', windowId=window, bounds={'windowState': state})
    elif scale:
        if scale.group(1) == '1':
            browser.send('Emulation.clearDeviceMetricsOverride')
        else:
            # The window's own size kept (0), its pixels `scale` to a CSS pixel.
            browser.send('Emulation.setDeviceMetricsOverride', width=0, height=0,
                         deviceScaleFactor=int(scale.group(1)), mobile=False)
        # The headless browser changes devicePixelRatio at once but tells a
        # resolution query's listeners (the kit's) only at the next change
        # of media; one is made here, as a display's change of scale tells
        # them at once.
        browser.send('Emulation.setEmulatedMedia', media='')
    else:
        raise RuntimeError('the page asked for %r' % payload)


def run(folder, page, seconds):
    site = Site(folder)
    browser = None
    try:
        browser = Browser(extra_flags=FLAGS, timeout=120)
        browser.send('Runtime.addBinding', name='stimulusAsk')
        window = browser.send('Browser.getWindowForTarget')['windowId']
        browser.open(site.url + page)
        deadline = time.monotonic() + seconds
        printed = 0
        status = None
        lines = []
        while status is None:
            if time.monotonic() > deadline:
                print('run_in_browser: the page did not end within %d s' % seconds, flush=True)
                return 1, lines
            browser.pump(0.02)
            while printed < len(browser.console):
                level, text = browser.console[printed]
                printed += 1
                lines.append(text)
                print(text, flush=True)
                found = re.match(r'contract page: exit status (\d+)$', text)
                if found:
                    status = int(found.group(1))
            asked = [e for e in browser.events if e.get('method') == 'Runtime.bindingCalled']
            browser.events = [e for e in browser.events if e.get('method') != 'Runtime.bindingCalled']
            for event in asked:
                answer(browser, window, event['params']['payload'])
            if browser.exceptions:
                for details in browser.exceptions:
                    print('run_in_browser: the page threw: %s' % details.get('exception', details),
                          flush=True)
                return 1, lines
        return status, lines
    finally:
        if browser:
            browser.close()
        site.close()


def main():
    folder, page, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    # Ended from outside (ctest's time limit), the browser is ended too.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(1))
    start = time.monotonic()
    status, lines = run(folder, page, seconds)
    ran = [int(m.group(1)) for m in (re.match(r'\[=+\] (\d+) tests? from .* ran', l) for l in lines)
           if m]
    passed = [int(m.group(1)) for m in (re.match(r'\[  PASSED  \] (\d+) test', l) for l in lines)
              if m]
    failed = [l for l in lines if l.startswith('[  FAILED  ]')]
    print('run_in_browser: exit status %s, %s tests ran, %s passed, %d failure lines, in %.0f s'
          % (status, ran[-1] if ran else 'no', passed[-1] if passed else 'none', len(failed),
             time.monotonic() - start), flush=True)
    ok = status == 0 and ran and ran[-1] > 0 and passed and passed[-1] == ran[-1] and not failed
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
