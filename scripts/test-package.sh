#!/usr/bin/env bash
# Builds the Debian packages (scripts/package.sh) and checks them the way a
# user's system meets them:
#
# - lintian finds no error and no warning in either package; the desktop
#   entry and the AppStream metadata validate without a remark;
# - each package holds exactly the expected files with the expected modes,
#   the repository's pictures byte for byte, icons of the sizes their folders
#   name and a program built for its architecture; its dependencies name the
#   package of every library that the program links;
# - in a clean Debian 12 root (mmdebstrap, minbase), made once per run, apt
#   installs the amd64 package with nothing but its declared dependencies; a
#   user starts pizzadrop there from a home folder without pictures, under
#   Xvfb: it shows the table at rest and ends on Escape with code 0, leaving
#   the home folder as it was; purging the package leaves none of its files;
# - the arm64 program from its package runs under qemu against Xvfb, from the
#   package's picture folder, and shows the table at rest.
#
# The clean root needs root (mmdebstrap, chroot, mounts): sudo otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh" package-test
if [[ $(id -u) -eq 0 ]]; then sudo=(); else sudo=(sudo); fi

version=$(sed -n 's/^project(pizzadrop VERSION \([0-9.]*\)[ )].*/\1/p' "$root/CMakeLists.txt")
packages=$root/build/packages
work=$root/build/package-check
clean_root=$work/root
in_root=$root/tests/package/run-in-root.sh
started=$SECONDS
passed=0
mmdebstrap_pid=

# Stops at the first failure: every check after it would only repeat it.
finish() {
  local status=$?
  # A clean root still in the making is stopped, the whole process group.
  if [[ -n $mmdebstrap_pid ]] && kill -0 "$mmdebstrap_pid" 2>/dev/null; then
    kill -- "-$mmdebstrap_pid" 2>/dev/null || true
    wait "$mmdebstrap_pid" 2>/dev/null || true
  fi
  ((status == 0)) || echo "package checks: $passed passed, 1 failed"
  exit "$status"
}
trap finish EXIT
check() {  # check NAME FUNCTION [ARGUMENT...]
  echo "== check: $1"
  "${@:2}"
  passed=$((passed + 1))
}

# Removes a clean root from an earlier run. Its mounts live only in the
# namespaces of the commands that made them, but rm must never follow one
# into this machine's /dev: it stays on the root's own file system.
remove_clean_root() {
  [[ -e $clean_root ]] || return 0
  if findmnt -rn -o TARGET | grep -q "^$clean_root/"; then
    echo "something is still mounted inside $clean_root" >&2
    return 1
  fi
  "${sudo[@]}" rm -rf --one-file-system "$clean_root"
}

# The clean root downloads while the packages build.
mkdir -p "$work"
remove_clean_root
echo "== making a clean Debian 12 root in the background (mmdebstrap, minbase)"
# In a process group of its own, which is stopped whole if a check fails first.
setsid bash -c '
  start=$SECONDS
  "${@:2}" timeout 600 mmdebstrap --mode=root --variant=minbase bookworm "$1" \
    "deb http://deb.debian.org/debian bookworm main" \
    "deb http://deb.debian.org/debian bookworm-updates main" \
    "deb http://deb.debian.org/debian-security bookworm-security main"
  echo "made in $((SECONDS - start)) s"' bash "$clean_root" "${sudo[@]}" >"$work/mmdebstrap.log" 2>&1 &
mmdebstrap_pid=$!

# The Debian packages only: scripts/test-windows-package.sh checks the Windows ones.
"$root/scripts/package.sh" amd64 arm64
amd64_deb=$packages/pizzadrop_${version}_amd64.deb
arm64_deb=$packages/pizzadrop_${version}_arm64.deb

echo "== building the installed toy's test"
cmake -S "$root" -B "$root/build-package-test" -DCMAKE_BUILD_TYPE=Release -DPIZZADROP_BENCH=OFF >/dev/null
cmake --build "$root/build-package-test" -j"$(nproc)" --target pizzadrop_package_test >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }
package_test=$root/build-package-test/tests/pizzadrop_package_test

# ---------------------------------------------------------------- lint

lint() {
  # lintian would rather not run as root: then it runs as the user nobody,
  # on copies in a folder of their own that every user can read.
  local runner=() copies status=0
  copies=$(mktemp -d)
  cp "$amd64_deb" "$arm64_deb" "$copies/"
  if [[ $(id -u) -eq 0 ]]; then
    chmod -R a+rX "$copies"
    runner=(runuser -u nobody --)
  fi
  # An accepted tag would be overridden in the package, with the reason.
  (cd "$copies" && "${runner[@]}" lintian --fail-on error,warning --display-info ./*.deb) || status=$?
  rm -rf "$copies"
  return "$status"
}

# Quiet means valid: any line but the verdict is a remark.
says_only() {  # says_only VERDICT COMMAND...
  local report
  if report=$("${@:2}" 2>&1) && [[ $report == "$1" ]]; then return 0; fi
  echo "$report"
  return 1
}

validate_metadata() {
  local tree=$work/amd64-tree
  rm -rf "$tree"
  dpkg-deb -x "$amd64_deb" "$tree"
  says_only "" desktop-file-validate "$tree/usr/share/applications/pizzadrop.desktop"
  says_only "✔ Validation was successful." appstreamcli validate --no-net "$tree/usr/share/metainfo/"*.metainfo.xml
  # The metadata's launchable, icon and desktop entry agree with each other.
  says_only "✔ Validation was successful." appstreamcli validate-tree --no-net "$tree"
}

# -------------------------------------------------------------- contents

# What each package holds: mode and path, directories included.
expected_contents() {
  local dirs=(./ ./usr/ ./usr/games/ ./usr/lib/ ./usr/lib/games/ ./usr/lib/games/pizzadrop/ ./usr/share/
              ./usr/share/applications/ ./usr/share/doc/ ./usr/share/doc/pizzadrop/ ./usr/share/games/
              ./usr/share/games/pizzadrop/ ./usr/share/icons/ ./usr/share/icons/hicolor/ ./usr/share/man/
              ./usr/share/man/man6/ ./usr/share/metainfo/)
  local size
  for size in 48 64 128 256; do
    dirs+=("./usr/share/icons/hicolor/${size}x$size/" "./usr/share/icons/hicolor/${size}x$size/apps/")
  done
  printf 'drwxr-xr-x %s\n' "${dirs[@]}"
  printf -- '-rwxr-xr-x %s\n' ./usr/games/pizzadrop ./usr/lib/games/pizzadrop/pizzadrop
  printf -- '-rw-r--r-- %s\n' ./usr/share/applications/pizzadrop.desktop \
    ./usr/share/doc/pizzadrop/changelog.gz ./usr/share/doc/pizzadrop/copyright \
    ./usr/share/games/pizzadrop/background.bmp ./usr/share/games/pizzadrop/pizza.bmp \
    ./usr/share/man/man6/pizzadrop.6.gz ./usr/share/metainfo/org.example.pizzadrop.metainfo.xml
  for size in 48 64 128 256; do
    printf -- '-rw-r--r-- ./usr/share/icons/hicolor/%sx%s/apps/pizzadrop.png\n' "$size" "$size"
  done
}

contents() {  # contents ARCH DEB ELF-MACHINE
  local arch=$1 deb=$2 machine=$3 tree=$work/$1-files
  local listed
  listed=$(dpkg-deb -c "$deb" | awk '$2 != "root/root" { print "not owned by root: " $0 } { print $1, $6 }' | sort)
  diff -u <(expected_contents | sort) <(echo "$listed") || { echo "$(basename "$deb"): files differ"; return 1; }
  local fields
  fields=$(dpkg-deb -f "$deb" Package Version Architecture)
  [[ $fields == "Package: pizzadrop"$'\n'"Version: $version"$'\n'"Architecture: $arch" ]] ||
    { echo "$(basename "$deb") says: $fields"; return 1; }

  rm -rf "$tree"
  dpkg-deb -x "$deb" "$tree"
  cmp "$root/data/background.bmp" "$tree/usr/share/games/pizzadrop/background.bmp"
  cmp "$root/data/pizza.bmp" "$tree/usr/share/games/pizzadrop/pizza.bmp"
  cmp "$root/packaging/pizzadrop.sh" "$tree/usr/games/pizzadrop"
  local size shown
  for size in 48 64 128 256; do
    shown=$(identify -format '%wx%h %[channels]' "$tree/usr/share/icons/hicolor/${size}x$size/apps/pizzadrop.png")
    [[ $shown == "${size}x$size srgba" ]] || { echo "the ${size}x$size icon is $shown"; return 1; }
  done
  readelf -h "$tree/usr/lib/games/pizzadrop/pizzadrop" | grep -q "Machine: *$machine" ||
    { echo "the $arch program is not built for $machine"; return 1; }
  echo "$(basename "$deb"): $(stat -c %s "$deb") bytes, installed $(dpkg-deb -f "$deb" Installed-Size) KiB"
}

# Every library that the program links belongs to a package that the
# Depends field names, found in dpkg's database for that architecture, not
# in dpkg-shlibdeps' answer; libc6 comes with a lowest version.
dependencies() {  # dependencies ARCH DEB
  local arch=$1 deb=$2 depends names library owner
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "$(basename "$deb") Depends: $depends"
  names=" $(echo "$depends" | tr ',' '\n' | awk '{ printf "%s ", $1 }')"
  [[ $depends =~ (^|, )"libc6 (>= " ]] || { echo "no lowest version of libc6"; return 1; }
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/games/pizzadrop/pizzadrop >"$work/program-$arch"
  for library in $(readelf -d "$work/program-$arch" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    owner=$(dpkg -S "*/$library" 2>/dev/null | sed -n "s|^\([^:]*\):$arch: .*/$library\$|\1|p" | head -n 1)
    [[ -n $owner ]] || { echo "no $arch package holds $library"; return 1; }
    [[ $names == *" $owner "* ]] || { echo "$library comes from $owner, which Depends does not name"; return 1; }
    echo "  $library: $owner"
  done
}

# ------------------------------------------------------------ clean root

wait_for_clean_root() {
  if ! wait "$mmdebstrap_pid"; then
    cat "$work/mmdebstrap.log"
    return 1
  fi
  tail -n 1 "$work/mmdebstrap.log"
}

as_root_in_root() { "${sudo[@]}" "$in_root" "$clean_root" root env DEBIAN_FRONTEND=noninteractive "$@"; }

install_with_apt() {
  local deb_name
  deb_name=$(basename "$amd64_deb")
  "${sudo[@]}" install -m 0644 "$amd64_deb" "$clean_root/tmp/$deb_name"
  # What the package would add that the root already has stays after purge.
  dpkg-deb -c "$amd64_deb" | awk '{ print substr($6, 2) }' | while read -r path; do
    if [[ -e $clean_root$path ]]; then echo "$path"; fi
  done >"$work/there-before"
  as_root_in_root apt-get update -qq
  as_root_in_root apt-get install -y -qq --no-install-recommends "/tmp/$deb_name" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; return 1; }
  grep -c '^Setting up' "$work/apt.log" | sed 's/^/packages set up: /'
  "${sudo[@]}" rm "$clean_root/tmp/$deb_name"
  as_root_in_root dpkg -L pizzadrop >"$work/installed-files"
  as_root_in_root useradd --create-home --shell /bin/bash player
}

home_listing() {
  "${sudo[@]}" find "$clean_root/home/player" -printf '%P %y %s %T@\n' | sort
}

run_installed() {
  local before
  before=$(home_listing)
  PIZZADROP_E2E_LAUNCHER="${sudo[*]} $in_root $clean_root player" PIZZADROP_E2E_PROGRAM=pizzadrop \
    PIZZADROP_PACKAGE_WORKDIR="" "$package_test"
  diff -u <(echo "$before") <(home_listing) || { echo "the toy changed its user's home folder"; return 1; }
}

purge_leaves_nothing() {
  as_root_in_root apt-get purge -y -qq pizzadrop >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; return 1; }
  if as_root_in_root dpkg-query -W -f '${Status}\n' pizzadrop 2>/dev/null | grep -qv '^unknown ok not-installed'; then
    echo "dpkg still knows pizzadrop after purge"
    return 1
  fi
  local path left=0
  while read -r path; do
    [[ $path != /. ]] || continue  # the root folder itself
    [[ -e $clean_root$path || -L $clean_root$path ]] || continue
    # A folder stays when it was there before or another package owns it.
    if [[ -d $clean_root$path ]] && { grep -qxF "$path" "$work/there-before" ||
                                     as_root_in_root dpkg -S "$path" >/dev/null 2>&1; }; then
      continue
    fi
    echo "left behind: $path"
    left=1
  done <"$work/installed-files"
  ! compgen -G "$clean_root/var/lib/dpkg/info/pizzadrop.*" >/dev/null || { echo "dpkg's records of it remain"; left=1; }
  ((left == 0))
}

# ---------------------------------------------------------------- arm64

run_arm64() {
  local tree=$work/arm64-run
  rm -rf "$tree"
  dpkg-deb -x "$arm64_deb" "$tree"
  PIZZADROP_E2E_LAUNCHER=qemu-aarch64 PIZZADROP_E2E_PROGRAM=$tree/usr/lib/games/pizzadrop/pizzadrop \
    PIZZADROP_PACKAGE_WORKDIR=$tree/usr/share/games/pizzadrop "$package_test"
}

check "lintian: no error, no warning" lint
check "the desktop entry and the AppStream metadata validate" validate_metadata
check "amd64 package: its files" contents amd64 "$amd64_deb" "Advanced Micro Devices X86-64"
check "arm64 package: its files" contents arm64 "$arm64_deb" AArch64
check "amd64 package: its dependencies" dependencies amd64 "$amd64_deb"
check "arm64 package: its dependencies" dependencies arm64 "$arm64_deb"
check "arm64 package: its program under qemu shows the table at rest" run_arm64
check "a clean Debian 12 root" wait_for_clean_root
check "clean root: apt installs the amd64 package and what it declares" install_with_apt
check "clean root: a user's pizzadrop shows the table at rest and ends on Escape with 0" run_installed
check "clean root: purge leaves no file of the package" purge_leaves_nothing

remove_clean_root
echo "package checks took $((SECONDS - started)) s"
echo "package checks: $passed passed, 0 failed"
