#!/bin/sh
# Starts a Windows program under Wine for the end-to-end tests, through
# PIZZADROP_E2E_LAUNCHER. Wine's server keeps the size and the desktop of
# the display that its first program met for as long as it runs, and each
# test has an X server of its own: so the server of the test before is ended
# first, and every program meets a Wine of its own display. WINEPREFIX and
# the rest of Wine's settings come from the environment.
#
# The desktop's scale goes with the display too: Wine hands every program
# the DPI of the registry's LogPixels, so the Xft.dpi resource of this
# display's root window (96 when it has none) becomes LogPixels first, as a
# desktop's own setting would (blanks may stand around the name, as for
# the X program's reading of it). The prefix remembers the last one set, so
# the registry is written only when it changes.
wineserver -k >/dev/null 2>&1
wineserver -w
dpi=$(xprop -root RESOURCE_MANAGER 2>/dev/null | grep -o 'Xft\.dpi *:[^0-9]*[0-9]*' | grep -o '[0-9]*$' | head -n 1)
dpi=${dpi:-96}
set_dpi="${WINEPREFIX:-$HOME/.wine}/pizzadrop-logpixels"
if [ "$(cat "$set_dpi" 2>/dev/null || echo 96)" != "$dpi" ]; then
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 || exit 1
  echo "$dpi" >"$set_dpi"
fi
exec wine "$@"
