#!/bin/sh
# The toy reads its pictures from its working directory: start it where the
# package keeps them. The program file keeps the name pizzadrop, which is
# the window's caption.
cd /usr/share/games/pizzadrop || exit 1
exec /usr/lib/games/pizzadrop/pizzadrop "$@"
