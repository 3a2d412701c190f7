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
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/pizzadrop-wine-XXXXXX")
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
