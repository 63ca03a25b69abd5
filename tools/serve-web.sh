#!/usr/bin/env bash
# Builds the web site when needed (the web build, build-web), installs it
# into build-web/serve as any web server would serve it, and serves it on
# 127.0.0.1, printing the address; Ctrl+C stops it.
#   tools/serve-web.sh            port 8000
#   tools/serve-web.sh 8080       another port (0: any free one)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8000}

tools/install-deps.sh run web
cmake --preset web >/dev/null
cmake --build --preset web -j2 --target practice practice_fixed web_site
site=build-web/serve
rm -rf "$site"
cmake --install build-web --prefix "$site" >/dev/null

# Python's own server, with the type browsers want for WebAssembly.
exec /usr/bin/python3 - "$site" "$port" <<'PY'
import functools, http.server, sys
site, port = sys.argv[1], int(sys.argv[2])
class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{'.wasm': 'application/wasm', '.js': 'text/javascript'})
server = http.server.ThreadingHTTPServer(('127.0.0.1', port),
                                         functools.partial(Handler, directory=site))
print('Serving the site on http://127.0.0.1:%d/ (Ctrl+C stops)' % server.server_address[1],
      flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
