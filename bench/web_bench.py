"""The web build's benchmark, in Debian's headless Chromium (figures in
docs/PERFORMANCE.md; printed, never judged):

- the time from navigation to the first frame shown, in a warm browser
  (the page visited once before, its files in the browser's cache);
- the CPU of the renderer and GPU processes over a still screen (practice
  after F1, the pointer still), against a page that runs an empty
  requestAnimationFrame loop on a canvas of the same size;
- the program's work a frame on a still screen and while every frame
  changes (the pointer moving between the boxes);
- the bytes a first visit of each page transfers, served as
  tools/serve-web.sh serves them (tools/web/serve.py: a file's .gz copy in
  its place where the build writes one), and each file gzip -9'd (what a
  compressing server would send);
- the first frame of each page on a first visit (the browser's cache
  off), at full speed and at 200 KB/s (the DevTools protocol's network
  throttling, 20 ms latency);
- and the wasm's size.

    /usr/bin/python3 bench/web_bench.py build-web/site [SECONDS]

SECONDS (10 by default) is each measurement's length; the CPU is measured
in 5 alternating rounds.
"""

import gzip
import os
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
from devtools import Browser, Site  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tools', 'web'))
import serve  # noqa: E402

ROUNDS = 5
PAGES = ('practice.html', 'practice_fixed.html')
COLD_VISITS = 3
SLOW = 200 * 1024  # bytes a second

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
    # The site as tools/serve-web.sh serves it.
    serving = serve.server(site_folder, 0, quiet=True)
    threading.Thread(target=serving.serve_forever, daemon=True).start()
    served = type('Served', (), {'url': 'http://127.0.0.1:%d/' % serving.server_address[1]})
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

        # First visits, the cache off: the bytes on the wire, as
        # serve-web.sh's server sends them, and each file gzip -9'd; the
        # first frame at full speed and at 200 KB/s.
        b.send('Network.enable')
        b.send('Network.setCacheDisabled', cacheDisabled=True)
        for page in PAGES:
            b.events.clear()
            b.open(served.url + page)
            b.wait_for('typeof WebKit === "object" && WebKit.shown > 0', what='a frame')
            b.pump(0.5)
            answers = {}
            received = {}  # bytes on the wire by request, as they came
            for event in b.events:
                if event['method'] == 'Network.responseReceived':
                    response = event['params']['response']
                    answers[event['params']['requestId']] = response
                elif event['method'] == 'Network.dataReceived':
                    request = event['params']['requestId']
                    received[request] = (received.get(request, 0) +
                                         event['params']['encodedDataLength'])
            wire = packed_all = 0
            rows = []
            for event in b.events:
                # A picture is read as it arrives, to its last chunk, and
                # its reader let go there, which the browser counts as a
                # request cancelled, its count of the bytes that came
                # lagging behind: its body came whole, as long as the
                # server said.
                if event['method'] not in ('Network.loadingFinished', 'Network.loadingFailed'):
                    continue
                response = answers.get(event['params']['requestId'])
                if event['method'] == 'Network.loadingFinished':
                    size = event['params']['encodedDataLength']
                elif response:
                    told = {k.lower(): v for k, v in response['headers'].items()}.get(
                        'content-length', '0')
                    size = max(received.get(event['params']['requestId'], 0), int(told))
                else:
                    continue
                if not response or not response['url'].startswith(served.url):
                    continue
                name = response['url'][len(served.url):]
                path = os.path.join(site_folder, name)
                if not os.path.isfile(path):
                    continue
                with open(path, 'rb') as f:
                    # A .gz fetched as it is is compressed already.
                    packed = (os.path.getsize(path) if name.endswith('.gz')
                              else len(gzip.compress(f.read(), 9)))
                wire += size
                packed_all += packed
                encoding = {k.lower(): v for k, v in response['headers'].items()}.get(
                    'content-encoding', '')
                rows.append((name + (' (' + encoding + ')' if encoding else ''), size, packed))
            print('%s, first visit:' % page)
            for name, size, packed in sorted(rows, key=lambda r: -r[1]):
                print('  %-30s %9d bytes on the wire, %9d gzip -9' % (name, size, packed))
            print('  %d files: %d bytes on the wire, %d if each were gzip -9\'d'
                  % (len(rows), wire, packed_all))
            for label, throughput in (('cold', -1), ('at 200 KB/s', SLOW)):
                b.send('Network.emulateNetworkConditions', offline=False,
                       latency=0 if throughput < 0 else 20,
                       downloadThroughput=throughput, uploadThroughput=throughput)
                times = []
                for _ in range(COLD_VISITS):
                    b.open(served.url + page)
                    b.wait_for('typeof WebKit === "object" && WebKit.shown > 0',
                               what='a frame', timeout=120)
                    times.append(b.evaluate('WebKit.firstShownAt'))
                times.sort()
                print('  first frame, first visit %s: median %.0f ms (min %.0f, max %.0f, %d visits)'
                      % (label, times[len(times) // 2], times[0], times[-1], len(times)))
            b.send('Network.emulateNetworkConditions', offline=False, latency=0,
                   downloadThroughput=-1, uploadThroughput=-1)
        b.send('Network.setCacheDisabled', cacheDisabled=False)
        for name in ('practice.wasm', 'practice_fixed.wasm'):
            size = os.path.getsize(os.path.join(site_folder, name))
            with open(os.path.join(site_folder, name), 'rb') as f:
                packed = len(gzip.compress(f.read(), 9))
            print('%s: %d bytes, %d gzip -9' % (name, size, packed))
    finally:
        browser.close()
        site.close()
        other.close()
        serving.shutdown()
        serving.server_close()


if __name__ == '__main__':
    main()
