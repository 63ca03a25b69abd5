"""The README's screenshots of the web build: practice.html in headless
Chromium after F1, the pointer over the upper box, the page around it; on a
desktop (a mouse and the keyboard), or with --phone on a phone held upright
(390 x 844 CSS pixels, three device pixels each, taps on the on-screen F1
and on the upper box).

    /usr/bin/python3 tools/web-screenshot.py build-web/site docs/practice-web.png
    /usr/bin/python3 tools/web-screenshot.py --phone build-web/site docs/practice-phone.png
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
from devtools import Browser, Site  # noqa: E402


def desktop(browser, site):
    browser.send('Emulation.setDeviceMetricsOverride', width=820, height=740,
                 deviceScaleFactor=1, mobile=False)
    browser.open(site.url + 'practice.html')
    browser.wait_for('typeof WebKit === "object" && WebKit.shown > 0', what='a frame')
    browser.key('F1')
    corner = browser.screen_corner()
    browser.pointer(corner[0] + 100, corner[1] + 210)
    browser.pump(0.5)
    return browser.screenshot(0, 0, 820, 740)


def phone(browser, site):
    browser.emulate_phone()
    browser.open(site.url + 'practice.html')
    browser.wait_for('typeof WebKit === "object" && WebKit.shown > 0', what='a frame')
    browser.tap(*browser.centre('button[data-key="F1"]'))
    box = browser.evaluate('(function() { const r = document.getElementById("screen")'
                           '.getBoundingClientRect(); return [r.left, r.top, r.width]; })()')
    scale = box[2] / 800
    browser.tap(box[0] + 100 * scale, box[1] + 225 * scale)
    browser.pump(0.5)
    size = browser.PHONE
    return browser.screenshot(0, 0, size['width'], size['height'])


def main():
    args = sys.argv[1:]
    scene = desktop
    if args and args[0] == '--phone':
        scene = phone
        args = args[1:]
    site_folder, out = args
    site, browser = Site(site_folder), Browser()
    try:
        scene(browser, site).save(out, optimize=True)
    finally:
        browser.close()
        site.close()


if __name__ == '__main__':
    main()
