# Sourced by the scripts that run Windows programs under Wine. Unless the
# caller exported one, it makes a Wine prefix of this run's own in a
# temporary folder and boots it once (20 to 60 s); wine_prefix_remove, from
# the sourcing script's exit trap, ends its server and removes it. Wine asks
# for no Mono and no Gecko (no dialog, nothing from the network) and prints
# nothing of its own.
export WINEDLLOVERRIDES="mscoree=;mshtml=" WINEDEBUG=-all
wine_prefix_made=

wine_prefix_remove() {
  [[ -n $wine_prefix_made ]] || return 0
  WINEPREFIX=$wine_prefix_made wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX=$wine_prefix_made wineserver -w 2>/dev/null || true
  rm -rf "$wine_prefix_made"
  wine_prefix_made=
}

if [[ -z ${WINEPREFIX:-} ]]; then
  WINEPREFIX=$(mktemp -d -t pizzadrop-wine-XXXXXX)
  export WINEPREFIX
  wine_prefix_made=$WINEPREFIX
  echo "== a Wine prefix for this run"
  wine_boot_started=$SECONDS
  # No display: the prefix needs none, and Wine shows no window while it boots.
  if ! (unset DISPLAY WAYLAND_DISPLAY; wineboot --init && wineserver -w) >"$WINEPREFIX.log" 2>&1; then
    cat "$WINEPREFIX.log" >&2
    echo "wineboot failed" >&2
    exit 1
  fi
  rm -f "$WINEPREFIX.log"
  echo "   booted in $((SECONDS - wine_boot_started)) s"
fi

# An Xvfb with openbox for Windows programs that open windows outside the
# end-to-end harness (which starts its own): Wine makes a window active only
# through a window manager. Exports DISPLAY; wine_display_stop ends both.
# The screen is 1920 x 1080 unless a size is given (WIDTHxHEIGHT).
wine_display_pids=()

wine_display_start() {
  local ready
  ready=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 "${1:-1920x1080}x24" -nolisten tcp 3>"$ready/display" >/dev/null 2>&1 &
  wine_display_pids+=($!)
  local tries=0
  until [[ -s $ready/display ]]; do
    ((++tries < 100)) || { echo "Xvfb did not come up" >&2; return 1; }
    sleep 0.1
  done
  DISPLAY=:$(head -n 1 "$ready/display")
  export DISPLAY
  openbox --startup "touch $ready/managing" >/dev/null 2>&1 &
  wine_display_pids+=($!)
  tries=0
  until [[ -e $ready/managing ]]; do
    ((++tries < 100)) || { echo "openbox did not take over $DISPLAY" >&2; return 1; }
    sleep 0.1
  done
  rm -rf "$ready"
}

wine_display_stop() {
  local pid
  for ((i = ${#wine_display_pids[@]} - 1; i >= 0; i--)); do
    pid=${wine_display_pids[i]}
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  wine_display_pids=()
  unset DISPLAY
}
