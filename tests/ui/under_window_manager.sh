#!/usr/bin/env bash
# Runs a Qt test program on a virtual X server with a real window manager
# (openbox), so that maximize and restore go through the window manager as a
# click on the title bar does. Usage: under_window_manager.sh PROGRAM [ARGS...]
set -euo pipefail
program=("$@")
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    openbox >/dev/null 2>&1 &
    manager=$!
    trap "kill \$manager 2>/dev/null || true" EXIT
    # The window manager is ready when it has claimed the screen; one that
    # ended on the way (a busy machine) is started again.
    for _ in $(seq 300); do
        wmctrl -m >/dev/null 2>&1 && break
        if ! kill -0 $manager 2>/dev/null; then
            openbox >/dev/null 2>&1 &
            manager=$!
        fi
        sleep 0.1
    done
    wmctrl -m >/dev/null 2>&1 || echo "under_window_manager: openbox did not claim the screen" >&2
    QT_QPA_PLATFORM=xcb "$@"
' under_window_manager "${program[@]}"
