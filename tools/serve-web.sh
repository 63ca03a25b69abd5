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

# Python's own server (tools/web/serve.py): the types browsers want, and
# the pre-compressed copies the build writes sent in place of their files.
exec /usr/bin/python3 tools/web/serve.py "$site" "$port"
