"""The site served as tools/serve-web.sh serves it, on 127.0.0.1:

    python3 tools/web/serve.py SITE_FOLDER PORT     (0: any free port)

Python's own static server, with the type browsers want for WebAssembly,
and a file's pre-compressed copy (NAME.gz, which the build writes beside
the programs' wasm and scripts) sent in its place, with Content-Encoding:
gzip, to a browser that takes gzip. The web benchmark (bench/web_bench.py)
serves the site with the same handler.
"""

import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{'.wasm': 'application/wasm', '.js': 'text/javascript'})

    def send_head(self):
        path = self.translate_path(self.path)
        packed = path + '.gz'
        takes = 'gzip' in self.headers.get('Accept-Encoding', '')
        if not takes or path.endswith('.gz') or not os.path.isfile(packed):
            return super().send_head()
        f = open(packed, 'rb')
        self.send_response(200)
        self.send_header('Content-Type', self.guess_type(path))
        self.send_header('Content-Encoding', 'gzip')
        self.send_header('Content-Length', str(os.fstat(f.fileno()).st_size))
        self.send_header('Vary', 'Accept-Encoding')
        self.end_headers()
        return f


def server(site, port, quiet=False):
    handler = Handler
    if quiet:
        handler = type('QuietHandler', (Handler,), {'log_message': lambda self, *args: None})
    return http.server.ThreadingHTTPServer(('127.0.0.1', port),
                                           functools.partial(handler, directory=site))


def main():
    site, port = sys.argv[1], int(sys.argv[2])
    serving = server(site, port)
    print('Serving the site on http://127.0.0.1:%d/ (Ctrl+C stops)' % serving.server_address[1],
          flush=True)
    try:
        serving.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
