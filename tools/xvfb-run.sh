#!/usr/bin/env bash
# Runs a command in a virtual X display of its own: the screen every window
# test, tool and screenshot uses, 1024 x 768 at 24 bits, where the programs'
# 800 x 600 window is centred at (112, 84).
#
#   [XVFB_SCREEN=WIDTHxHEIGHTxDEPTH] tools/xvfb-run.sh COMMAND [ARGS...]
#
# XVFB_SCREEN gives a screen of another size, for a suite whose window
# must grow beyond 1024 x 768 (the Windows kit-contract suite's at a
# desktop scale of 2).
#
# -a picks a free display number (and retries if another run takes it), so
# runs can go side by side. -noreset: the server would otherwise reset,
# refusing connections for a moment, whenever its last client leaves.
set -euo pipefail
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: tools/install-deps.sh" >&2; exit 1; }
exec xvfb-run -a -s "-screen 0 ${XVFB_SCREEN:-1024x768x24} -noreset" "$@"
