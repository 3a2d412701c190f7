#!/usr/bin/env bash
# Builds the Windows packages (scripts/package.sh windows) and checks them the
# way a Windows user meets them, under Wine in a fresh prefix of this run:
#
# - the zip holds one folder with exactly the program, the repository's
#   pictures byte for byte, README.txt and LICENSE.txt; the program is a
#   64-bit GUI program that imports only DLLs that every Windows has, and
#   carries the picture script's icon at every size and the version;
# - the same sources make the same zip and installer, byte for byte;
# - the zip's program, started in its unpacked folder, shows the table at
#   rest and ends on Escape with code 0;
# - the installer installs silently (/S): the files in Program Files\Pizzadrop,
#   the pictures byte for byte, a Start-menu shortcut to the program whose
#   working folder is the install folder, and the Apps & features entry;
# - the program started as its shortcut starts it (the shortcut's target, in
#   its working folder) shows the table at rest from the installed pictures
#   and ends on Escape with code 0;
# - the silent uninstall leaves no file, folder, shortcut or registry key, and
#   the file of the uninstaller's own copy in the temporary folder is gone
#   after the next start of Windows.
#
# The programs run in Xvfb with openbox, through the end-to-end harness's
# installed-toy test (built in build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh" windows-test
"$root/scripts/install-deps.sh" package-windows

version=$(sed -n 's/^project(pizzadrop VERSION \([0-9.]*\)[ )].*/\1/p' "$root/CMakeLists.txt")
name=pizzadrop-$version-windows-x64
packages=$root/build/packages
zip=$packages/$name.zip
setup=$packages/$name-setup.exe
work=$root/build/windows-package-check
started=$SECONDS
passed=0

# Wine's own tools show no window on the user's display; the programs under
# test get the display of their test.
unset DISPLAY
# A prefix of its own even inside the test command: nothing of an earlier
# stage is in it when the installer runs.
unset WINEPREFIX
# shellcheck source=wine-env.sh
source "$root/scripts/wine-env.sh"

# Stops at the first failure: every check after it would only repeat it.
finish() {
  local status=$?
  wine_prefix_remove
  ((status == 0)) || echo "Windows package checks: $passed passed, 1 failed"
  exit "$status"
}
trap finish EXIT
check() {  # check NAME FUNCTION [ARGUMENT...]
  echo "== check: $1"
  "${@:2}"
  passed=$((passed + 1))
}

"$root/scripts/package.sh" windows

echo "== building the installed toy's test"
mkdir -p "$work"
if [[ ! -f $root/build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$root/build" -j"$(nproc)" --target pizzadrop_package_test >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }
package_test=$root/build/tests/pizzadrop_package_test

program_dir="C:\\Program Files\\Pizzadrop"
installed="$WINEPREFIX/drive_c/Program Files/Pizzadrop"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Pizzadrop.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Pizzadrop'

# The installed-toy test on a Windows program: through Wine, in Xvfb with
# openbox, in the given folder (a Unix path).
run_toy() {  # run_toy PROGRAM FOLDER
  PIZZADROP_E2E_PROGRAM=$1 PIZZADROP_PACKAGE_WORKDIR=$2 PIZZADROP_E2E_LAUNCHER=$root/tests/e2e/wine-launch.sh \
    PIZZADROP_E2E_WINDOW_MANAGER=openbox "$package_test"
}

# ------------------------------------------------------------------- zip

zip_contents() {
  local listed expected
  listed=$(unzip -Z1 "$zip")
  expected=$(printf '%s\n' "$name/" "$name/pizzadrop.exe" "$name/background.bmp" "$name/pizza.bmp" \
    "$name/README.txt" "$name/LICENSE.txt")
  diff -u <(echo "$expected") <(echo "$listed") || { echo "$(basename "$zip"): files differ"; return 1; }
  rm -rf "$work/unzipped"
  unzip -q "$zip" -d "$work/unzipped"
  local folder=$work/unzipped/$name
  cmp "$root/data/background.bmp" "$folder/background.bmp"
  cmp "$root/data/pizza.bmp" "$folder/pizza.bmp"
  grep -q "^Version $version, for 64-bit Windows."$'\r'"\$" "$folder/README.txt" ||
    { echo "README.txt does not name version $version with Windows' line ends"; return 1; }
  grep -q "^Permission is hereby granted, free of charge" "$folder/LICENSE.txt" ||
    { echo "LICENSE.txt holds no MIT licence"; return 1; }
  echo "$(basename "$zip"): $(stat -c %s "$zip") bytes, the program $(stat -c %s "$folder/pizzadrop.exe") bytes"
}

program_imports() {
  local headers dlls dll
  headers=$(x86_64-w64-mingw32-objdump -p "$work/unzipped/$name/pizzadrop.exe")
  grep -q "^Magic.*(PE32+)" <<<"$headers" || { echo "not a 64-bit program"; return 1; }
  grep -q "^Subsystem.*(Windows GUI)" <<<"$headers" || { echo "not a GUI program: it would open a console"; return 1; }
  dlls=$(sed -n 's/^\tDLL Name: //p' <<<"$headers" | tr '[:upper:]' '[:lower:]' | sort)
  echo "imports: $(echo "$dlls" | tr '\n' ' ')"
  for dll in $dlls; do
    case $dll in
      kernel32.dll | user32.dll | gdi32.dll | winmm.dll | msvcrt.dll | api-ms-win-crt-*.dll | ucrtbase.dll) ;;
      *) echo "imports $dll, which Windows does not bring"; return 1 ;;
    esac
  done
}

# The icon that Explorer shows is the picture script's pizza at every size,
# byte for byte; the version information names the project's version; the
# manifest that Windows reads as it starts the program is the source's, byte
# for byte.
program_resources() {
  local exe=$work/unzipped/$name/pizzadrop.exe drawn=$work/drawn.ico carried=$work/carried.ico
  python3 "$root/scripts/make_pictures.py" --windows-icon "$drawn"
  wrestool -x -t 14 -o "$carried" "$exe"
  # wrestool's .ico may end in padding after the icon's own bytes.
  cmp -n "$(stat -c %s "$drawn")" "$drawn" "$carried" || { echo "the program's icon is not the picture script's"; return 1; }
  local sizes
  sizes=$(identify -format '%w ' "$carried")
  [[ $sizes == "16 24 32 48 64 128 256 " ]] || { echo "the icon's sizes: $sizes"; return 1; }
  local strings
  strings=$(wrestool -x --raw -t 16 "$exe" | strings -el -n 1 | tr '\n' '|')
  [[ $strings == *"|FileVersion|$version|"* && $strings == *"|ProductVersion|$version|"* &&
     $strings == *"|OriginalFilename|pizzadrop.exe|"* ]] || { echo "version information: $strings"; return 1; }
  # The four numbers of the fixed part, after its signature 0xFEEF04BD.
  local numbers
  numbers=$(wrestool -x --raw -t 16 "$exe" | python3 -c '
import struct, sys
data = sys.stdin.buffer.read()
at = data.index(struct.pack("<I", 0xFEEF04BD))
_, _, high, low, product_high, product_low = struct.unpack_from("<6I", data, at)
print("%d.%d.%d.%d %d.%d.%d.%d" % (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF,
      product_high >> 16, product_high & 0xFFFF, product_low >> 16, product_low & 0xFFFF))')
  local four
  four=$(echo "$version.0.0.0" | cut -d . -f 1-4)
  [[ $numbers == "$four $four" ]] || { echo "the fixed version numbers are $numbers, expected $four"; return 1; }
  wrestool -x --raw -t 24 -n 1 "$exe" | cmp -s - "$root/src/app/win32/pizzadrop.manifest" ||
    { echo "the program's manifest is not src/app/win32/pizzadrop.manifest"; return 1; }
  echo "icon sizes: $sizes; version $four; the manifest"
}

# A second run of the packaging makes the same files.
reproducible() {
  local first
  first=$(sha256sum "$zip" "$setup")
  "$root/scripts/package.sh" windows >"$work/again.log" 2>&1 || { cat "$work/again.log"; return 1; }
  diff -u <(echo "$first") <(sha256sum "$zip" "$setup") || { echo "a second run made other packages"; return 1; }
}

run_unzipped() { run_toy "$work/unzipped/$name/pizzadrop.exe" "$work/unzipped/$name"; }

# ------------------------------------------------------------- installer

# The uninstall entry as reg prints it; nothing when there is none.
registry_entry() {
  local entry
  entry=$(wine reg query "$uninstall_key" 2>/dev/null) || return 0
  tr -d '\r' <<<"$entry"
}

# One value of the uninstall entry, as reg prints it: "NAME TYPE VALUE".
registry_value() {  # registry_value NAME
  registry_entry | sed -n "s/^    $1    \(REG_[A-Z_]*\)    \(.*\)\$/\1 \2/p"
}

expect_value() {  # expect_value NAME TYPE VALUE
  local got
  got=$(registry_value "$1")
  [[ $got == "$2 $3" ]] || { echo "$1 is '$got', expected '$2 $3'"; return 1; }
}

install_silently() {
  [[ ! -e $installed && ! -e $shortcut ]] || { echo "Pizzadrop is installed before the installer ran"; return 1; }
  [[ -z $(registry_entry) ]] || { echo "the uninstall entry is there before the installer ran"; return 1; }
  wine "$setup" /S || { echo "the installer ended with code $?"; return 1; }
  wineserver -w
  local listed
  listed=$(cd "$installed" && find . -printf '%y %P\n' | sort)
  diff -u <(printf '%s\n' "d " "f LICENSE.txt" "f README.txt" "f background.bmp" "f pizza.bmp" "f pizzadrop.exe" \
    "f uninstall.exe") <(echo "$listed") || { echo "Program Files\\Pizzadrop holds other files"; return 1; }
  local file
  for file in pizzadrop.exe background.bmp pizza.bmp README.txt LICENSE.txt; do
    cmp "$work/unzipped/$name/$file" "$installed/$file"
  done
}

start_menu_shortcut() {
  [[ -f $shortcut ]] || { echo "no Pizzadrop.lnk in the Start menu of all users"; return 1; }
  local read
  read=$(python3 "$root/tests/package/shortcut.py" "$shortcut")
  echo "$read" | sed 's/^/  /'
  [[ $read == "$program_dir\\pizzadrop.exe"$'\n'"$program_dir" ]] ||
    { echo "expected the target $program_dir\\pizzadrop.exe in the working folder $program_dir"; return 1; }
}

apps_and_features_entry() {
  registry_entry | sed 's/^/  /'
  expect_value DisplayName REG_SZ "Pizzadrop"
  expect_value DisplayVersion REG_SZ "$version"
  expect_value Publisher REG_SZ "Pizzadrop developers"
  expect_value DisplayIcon REG_SZ "$program_dir\\pizzadrop.exe,0"
  expect_value InstallLocation REG_SZ "$program_dir"
  expect_value UninstallString REG_SZ "\"$program_dir\\uninstall.exe\""
  expect_value QuietUninstallString REG_SZ "\"$program_dir\\uninstall.exe\" /S"
  expect_value NoModify REG_DWORD 0x1
  expect_value NoRepair REG_DWORD 0x1
  # The size in KiB, as the installer measured the folder.
  local size bytes
  size=$(registry_value EstimatedSize | sed -n 's/^REG_DWORD 0x//p')
  bytes=$(find "$installed" -type f -printf '%s\n' | awk '{ total += $1 } END { print total }')
  [[ -n $size ]] && (($((16#$size)) == bytes / 1024)) ||
    { echo "EstimatedSize is 0x$size KiB for $bytes bytes"; return 1; }
}

# As Explorer starts the shortcut: its target, in its working folder.
run_as_the_shortcut_starts_it() {
  local target folder
  { read -r target; read -r folder; } < <(python3 "$root/tests/package/shortcut.py" "$shortcut")
  run_toy "$target" "$(winepath -u "$folder")"
}

uninstall_silently() {
  # The uninstaller runs a copy of itself from the temporary folder and ends
  # at once; Wine's server ends when that copy has finished too.
  wine "$program_dir\\uninstall.exe" /S || { echo "the uninstaller ended with code $?"; return 1; }
  wineserver -w
  local left=0
  [[ ! -e $installed ]] || { echo "left behind: $(find "$installed" | tr '\n' ' ')"; left=1; }
  [[ ! -e $shortcut ]] || { echo "left behind: the shortcut"; left=1; }
  [[ -z $(registry_entry) ]] || { echo "left behind: the uninstall entry"; left=1; }
  local elsewhere
  elsewhere=$(find "$WINEPREFIX/drive_c" -iname '*pizzadrop*')
  [[ -z $elsewhere ]] || { echo "left behind: $elsewhere"; left=1; }
  ((left == 0))
}

# NSIS's uninstaller runs from a copy in the temporary folder, which either
# removes itself as it ends or is left for Windows to remove at its next
# start. (Wine then removes the file, but not the empty folder that held it.)
temporary_copy_goes_at_restart() {
  local left
  { wineboot --restart && wineserver -w; } >/dev/null 2>&1
  left=$(find "$WINEPREFIX/drive_c/users" -path '*/Temp/~nsu*' -type f)
  [[ -z $left ]] || { echo "left behind after a restart: $left"; return 1; }
}

check "the zip: one folder, its files, the pictures byte for byte" zip_contents
check "the program: 64-bit, GUI, only Windows' own DLLs" program_imports
check "the program: the picture script's icon at every size, the version, the manifest" program_resources
check "the same sources make the same zip and installer" reproducible
check "the zip's program in its folder shows the table at rest and ends on Escape with 0" run_unzipped
check "the installer installs silently into Program Files\\Pizzadrop" install_silently
check "a Start-menu shortcut to the program, working in its folder" start_menu_shortcut
check "the Apps & features entry" apps_and_features_entry
check "started as its shortcut starts it, it shows the table at rest and ends on Escape with 0" \
  run_as_the_shortcut_starts_it
check "the silent uninstall leaves no file, shortcut or registry key" uninstall_silently
check "the uninstaller's temporary copy is gone after a restart" temporary_copy_goes_at_restart

echo "Windows package checks took $((SECONDS - started)) s"
echo "Windows package checks: $passed passed, 0 failed"
