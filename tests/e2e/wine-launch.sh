#!/bin/sh
# Starts a Windows program under Wine for the end-to-end tests, through
# PIZZADROP_E2E_LAUNCHER. Wine's server keeps the size and the desktop of
# the display that its first program met for as long as it runs, and each
# test has an X server of its own: so the server of the test before is ended
# first, and every program meets a Wine of its own display. WINEPREFIX and
# the rest of Wine's settings come from the environment.
wineserver -k >/dev/null 2>&1
wineserver -w
exec wine "$@"
