"""The README's screenshot of the web build: practice.html in headless
Chromium after F1, the pointer over the upper box, the page around it.

    /usr/bin/python3 tools/web-screenshot.py build-web/site docs/practice-web.png
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
from devtools import Browser, Site  # noqa: E402


def main():
    site_folder, out = sys.argv[1], sys.argv[2]
    site, browser = Site(site_folder), Browser()
    try:
        browser.send('Emulation.setDeviceMetricsOverride', width=832, height=700,
                     deviceScaleFactor=1, mobile=False)
        browser.open(site.url + 'practice.html')
        browser.wait_for('typeof WebKit === "object" && WebKit.shown > 0', what='a frame')
        browser.key('F1')
        corner = browser.screen_corner()
        browser.pointer(corner[0] + 100, corner[1] + 210)
        browser.pump(0.5)
        browser.screenshot(0, 0, 832, 700).save(out, optimize=True)
    finally:
        browser.close()
        site.close()


if __name__ == '__main__':
    main()
