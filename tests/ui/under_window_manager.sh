#!/usr/bin/env bash
# Runs a Qt test program on a virtual X server with a real window manager
# (openbox), so that maximize and restore go through the window manager as a
# click on the title bar does. Usage: under_window_manager.sh PROGRAM [ARGS...]
set -euo pipefail
program=("$@")
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    openbox >/dev/null 2>&1 &
    manager=$!
    trap "kill $manager 2>/dev/null || true" EXIT
    # The window manager is ready when it has claimed the screen.
    for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
    QT_QPA_PLATFORM=xcb "$@"
' under_window_manager "${program[@]}"
