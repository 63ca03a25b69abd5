"""The web build's benchmark, in Debian's headless Chromium (figures in
docs/PERFORMANCE.md; printed, never judged):

- the time from navigation to the first frame shown, in a warm browser
  (the page visited once before, its files in the browser's cache);
- the CPU of the renderer and GPU processes over a still screen (practice
  after F1, the pointer still), against a page that runs an empty
  requestAnimationFrame loop on a canvas of the same size;
- the program's work a frame on a still screen and while every frame
  changes (the pointer moving between the boxes);
- the bytes a first visit transfers, as served and compressed (gzip -9,
  what a compressing server would send), and the wasm's size.

    /usr/bin/python3 bench/web_bench.py build-web/site [SECONDS]

SECONDS (10 by default) is each measurement's length; the CPU is measured
in 5 alternating rounds.
"""

import gzip
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
from devtools import Browser, Site  # noqa: E402

ROUNDS = 5

EMPTY_LOOP = '''<!DOCTYPE html>
<html><body><canvas id="screen" width="800" height="600"></canvas>
<script>
requestAnimationFrame(function frame() { requestAnimationFrame(frame); });
</script></body></html>
'''


def clock_ticks(pid):
    """utime + stime of a process, in seconds."""
    with open('/proc/%d/stat' % pid) as stat:
        fields = stat.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def children(pid):
    found = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % entry) as stat:
                parent = int(stat.read().rsplit(')', 1)[1].split()[1])
            with open('/proc/%s/cmdline' % entry, 'rb') as cmd:
                line = cmd.read().replace(b'\0', b' ').decode(errors='replace')
        except OSError:
            continue
        if parent == pid:
            found.append((int(entry), line))
            found += children(int(entry))
    return found


def process_cpu(browser, seconds):
    """CPU seconds a second of the renderer and GPU processes over `seconds`."""
    kinds = {'renderer': [], 'gpu-process': []}
    for pid, line in children(browser.process.pid):
        for kind in kinds:
            if '--type=' + kind in line:
                kinds[kind].append(pid)
    before = {k: sum(clock_ticks(p) for p in pids) for k, pids in kinds.items()}
    start = time.monotonic()
    browser.pump(seconds)
    wall = time.monotonic() - start
    return {k: (sum(clock_ticks(p) for p in pids) - before[k]) / wall for k, pids in kinds.items()}


def main():
    site_folder = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    extra = tempfile.mkdtemp(prefix='web-bench-')
    with open(os.path.join(extra, 'empty.html'), 'w') as page:
        page.write(EMPTY_LOOP)
    site, other = Site(site_folder), Site(extra)
    browser = Browser()
    try:
        b = browser

        # First frame, warm: one visit first, then the measured ones.
        firsts = []
        for visit in range(6):
            b.open(site.url + 'practice.html')
            b.wait_for('typeof WebKit === "object" && WebKit.firstShownAt > 0', what='a frame')
            if visit:
                firsts.append(b.evaluate('WebKit.firstShownAt'))
        firsts.sort()
        print('first frame after navigation, warm: median %.0f ms (min %.0f, max %.0f, %d visits)'
              % (firsts[len(firsts) // 2], firsts[0], firsts[-1], len(firsts)))

        # Still screen against an empty animation-frame loop, in alternating
        # rounds (the machine is shared): the median of the rounds' ratios.
        corner = None
        rounds = []
        for _ in range(ROUNDS):
            b.open(site.url + 'practice.html')
            b.wait_for('typeof WebKit === "object" && WebKit.shown > 0', what='a frame')
            b.key('F1')
            corner = b.screen_corner()
            b.pointer(corner[0] + 100, corner[1] + 210)
            b.pump(1.0)
            still = process_cpu(b, seconds)
            b.open(other.url + 'empty.html')
            b.pump(1.0)
            empty = process_cpu(b, seconds)
            rounds.append((sum(still.values()) / max(sum(empty.values()), 1e-9), still, empty))
        rounds.sort(key=lambda r: r[0])
        ratio, still, empty = rounds[len(rounds) // 2]
        for kind in ('renderer', 'gpu-process'):
            print('%-12s CPU, still practice: %5.1f %%   empty rAF loop: %5.1f %%'
                  % (kind, 100 * still[kind], 100 * empty[kind]))
        print('both: %.2f times the empty loop (median of %d rounds of %g s; from %.2f to %.2f)'
              % (ratio, len(rounds), seconds, rounds[0][0], rounds[-1][0]))

        # The program's work a frame (from the wake out of a flip's wait to
        # the next wait, the suspension included), on a still screen and
        # with every frame changed: the pointer moved between the boxes at
        # each animation frame, by events the page sends itself.
        b.open(site.url + 'practice.html')
        b.wait_for('typeof WebKit === "object" && WebKit.shown > 0', what='a frame')
        b.key('F1')
        b.pump(0.5)
        work = 'WebKit.workMs / WebKit.frames'
        b.evaluate('WebKit.workMs = 0; WebKit.frames = 0')
        b.pump(seconds)
        print('program work a frame, still screen: %.3f ms (%d frames)'
              % (b.evaluate(work), b.evaluate('WebKit.frames')))
        b.evaluate('WebKit.workMs = 0; WebKit.frames = 0; window.moving = 0;'
                   '(function move() { const r = WebKit.canvas.getBoundingClientRect();'
                   ' document.dispatchEvent(new PointerEvent("pointermove", {clientX: r.left + 100,'
                   ' clientY: r.top + (++window.moving % 2 ? 210 : 260)}));'
                   ' requestAnimationFrame(move); })()')
        shown = b.evaluate('WebKit.shown')
        b.pump(seconds)
        print('program work a frame, every frame changed: %.3f ms (%d frames, %d shown)'
              % (b.evaluate(work), b.evaluate('WebKit.frames'),
                 b.evaluate('WebKit.shown') - shown))

        # A first visit's bytes: as served (no compression) and gzip -9.
        b.send('Network.enable')
        b.send('Network.setCacheDisabled', cacheDisabled=True)
        b.events.clear()
        b.open(site.url + 'practice.html')
        b.wait_for('typeof WebKit === "object" && WebKit.shown > 0', what='a frame')
        b.pump(0.5)
        urls = {}
        for event in b.events:
            if event['method'] == 'Network.responseReceived':
                urls[event['params']['requestId']] = event['params']['response']['url']
        served = compressed = 0
        rows = []
        for event in b.events:
            if event['method'] == 'Network.loadingFinished':
                url = urls.get(event['params']['requestId'], '')
                name = url[len(site.url):]
                path = os.path.join(site_folder, name)
                if not name or not os.path.isfile(path):
                    continue
                size = event['params']['encodedDataLength']
                with open(path, 'rb') as f:
                    packed = len(gzip.compress(f.read(), 9))
                served += size
                compressed += packed
                rows.append((name, size, packed))
        for name, size, packed in sorted(rows, key=lambda r: -r[1]):
            print('  %-22s %9d bytes served, %9d gzip -9' % (name, size, packed))
        print('first visit: %d bytes served, %d compressed' % (served, compressed))
        for name in ('practice.wasm', 'practice_fixed.wasm'):
            size = os.path.getsize(os.path.join(site_folder, name))
            with open(os.path.join(site_folder, name), 'rb') as f:
                packed = len(gzip.compress(f.read(), 9))
            print('%s: %d bytes, %d gzip -9' % (name, size, packed))
    finally:
        browser.close()
        site.close()
        other.close()


if __name__ == '__main__':
    main()
