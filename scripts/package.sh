#!/usr/bin/env bash
# Makes Pizzadrop's packages:
#
#   scripts/package.sh                   this machine's own Debian package
#   scripts/package.sh amd64|arm64|windows|all...
#
# With no argument it builds the Debian package of this machine's
# architecture (dpkg --print-architecture: amd64 or arm64) and nothing
# else, so it installs no cross compiler. all is every package this machine
# can make: its own, arm64 on amd64, and windows.
#
# amd64 and arm64 write build/packages/pizzadrop_VERSION_ARCH.deb, VERSION
# being the one in CMakeLists.txt's project(), and remove that
# architecture's packages of other versions, so that
# build/packages/pizzadrop_*_ARCH.deb names one file. This machine's own
# architecture is built natively; arm64 on amd64 with Debian's cross
# compiler and the multiarch arm64 libraries. Both with Debian's hardening
# flags, stripped.
# The dependencies come from the program itself: dpkg-shlibdeps looks up the
# package of every library it links, for that architecture. The files that
# describe the package live in packaging/; the debian/ folder that dpkg's
# tools read is made in the build tree for each run.
#
# windows writes build/packages/pizzadrop-VERSION-windows-x64.zip, one
# folder holding the program, its pictures, README.txt and LICENSE.txt, and
# pizzadrop-VERSION-windows-x64-setup.exe, an NSIS installer of the same
# files (packaging/windows/pizzadrop.nsi). The program is built with
# mingw-w64 in build-win-package, linked statically, stripped.
#
# Every file in a package carries the changelog's date, not the build's, so
# the same sources make the same packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/packages
umask 022

host=$(dpkg --print-architecture)
usage() {
  echo "usage: $0 [amd64|arm64|windows|all]...: $1" >&2
  exit 2
}
targets=("$@")
((${#targets[@]})) || targets=("$host")
archs=()
windows=false
for target in "${targets[@]}"; do
  case $target in
    windows) windows=true ;;
    all)
      windows=true
      [[ $host != @(amd64|arm64) ]] || archs+=("$host")
      [[ $host == arm64 ]] || archs+=(arm64)
      ;;
    amd64|arm64)
      # arm64 is built natively on arm64 and cross-built elsewhere; amd64 only on amd64.
      [[ $target == "$host" || $target == arm64 ]] || usage "amd64 is built on an amd64 machine only"
      archs+=("$target")
      ;;
    *)
      # The Debian packages are for amd64 and arm64 (packaging/control).
      [[ $target == "$host" ]] && usage "this machine is $host; the Debian packages are for amd64 and arm64"
      usage "no package $target"
      ;;
  esac
done
# Each architecture once, in the order named.
mapfile -t archs < <(printf '%s\n' "${archs[@]}" | awk 'NF && !seen[$0]++')

# What this machine's own package needs; the arm64 cross compiler and
# libraries only for arm64 built elsewhere; mingw-w64 and NSIS only for windows.
[[ " ${archs[*]} " != *" $host "* ]] || "$root/scripts/install-deps.sh" package
[[ $host == arm64 || " ${archs[*]} " != *" arm64 "* ]] || "$root/scripts/install-deps.sh" package-arm64
! $windows || "$root/scripts/install-deps.sh" package-windows

# One version in three places that people edit by hand: they must agree.
version=$(sed -n 's/^project(pizzadrop VERSION \([0-9.]*\)[ )].*/\1/p' "$root/CMakeLists.txt")
logged=$(dpkg-parsechangelog -l "$root/packaging/changelog" -S Version)
released=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$root/packaging/"*.metainfo.xml | head -n 1)
if [[ -z $version || $version != "$logged" || $version != "$released" ]]; then
  echo "package: versions disagree: project() '$version', packaging/changelog '$logged'," \
       "the metainfo's latest release '$released'" >&2
  exit 1
fi
# Files in the packages carry the changelog's date, not the build's.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$root/packaging/changelog" -S Timestamp)
export SOURCE_DATE_EPOCH

mkdir -p "$out"
if ((${#archs[@]})); then
  echo "== drawing the icons"
  rm -rf "$out/icons"
  python3 "$root/scripts/make_pictures.py" --icons "$out/icons"
fi

# The program for one architecture, built in build-deb-ARCH; prints its path.
build_program() {
  local arch=$1 dir=$root/build-deb-$1 cross=()
  if [[ $arch != "$host" ]]; then
    cross=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake")
  fi
  local flags
  flags=$(cd "$root" && CC=$(arch_tool "$arch" gcc) DEB_BUILD_MAINT_OPTIONS=hardening=+all \
          dpkg-architecture -a"$arch" -c dpkg-buildflags --export=sh)
  (
    eval "$flags"
    echo "== building $dir" >&2
    cmake -S "$root" -B "$dir" "${cross[@]}" -DCMAKE_BUILD_TYPE=Release -DPIZZADROP_TESTS=OFF \
      -DPIZZADROP_BENCH=OFF -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
      -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
    cmake --build "$dir" -j"$(nproc)" --target pizzadrop >&2
  )
  echo "$dir/pizzadrop"
}

# The binutils or compiler program that works on the architecture's files.
arch_tool() {
  if [[ $1 == "$host" ]]; then echo "$2"; else echo "aarch64-linux-gnu-$2"; fi
}

for arch in "${archs[@]}"; do
  program=$(build_program "$arch")
  work=$out/$arch
  # Where dpkg's tools look for a package's files.
  tree=$work/debian/pizzadrop
  echo "== packaging pizzadrop $version for $arch"
  rm -rf "$work"
  mkdir -p "$tree"

  install -D -m 0755 "$root/packaging/pizzadrop.sh" "$tree/usr/games/pizzadrop"
  # The real program keeps its name: it is the window's caption.
  install -D -m 0755 "$program" "$tree/usr/lib/games/pizzadrop/pizzadrop"
  # As dh_strip does: no symbols, no compiler notes.
  "$(arch_tool "$arch" strip)" --remove-section=.comment --remove-section=.note --strip-unneeded \
    "$tree/usr/lib/games/pizzadrop/pizzadrop"
  install -D -m 0644 -t "$tree/usr/share/games/pizzadrop" "$root/data/background.bmp" "$root/data/pizza.bmp"
  install -D -m 0644 -t "$tree/usr/share/applications" "$root/packaging/pizzadrop.desktop"
  install -D -m 0644 -t "$tree/usr/share/metainfo" "$root/packaging/"*.metainfo.xml
  for icon in "$out/icons/hicolor/"*/apps/pizzadrop.png; do
    install -D -m 0644 "$icon" "$tree/usr/share/icons/${icon#"$out/icons/"}"
  done
  install -d "$tree/usr/share/man/man6" "$tree/usr/share/doc/pizzadrop"
  gzip -9n <"$root/packaging/pizzadrop.6" >"$tree/usr/share/man/man6/pizzadrop.6.gz"
  install -m 0644 "$root/packaging/copyright" "$tree/usr/share/doc/pizzadrop/copyright"
  # A native package's changelog goes by this name.
  gzip -9n <"$root/packaging/changelog" >"$tree/usr/share/doc/pizzadrop/changelog.gz"
  chmod 0644 "$tree/usr/share/man/man6/pizzadrop.6.gz" "$tree/usr/share/doc/pizzadrop/changelog.gz"

  # dpkg's tools read debian/control and debian/changelog from the current
  # directory.
  mkdir -p "$tree/DEBIAN"
  cp "$root/packaging/control" "$root/packaging/changelog" "$work/debian/"
  (
    cd "$work"
    export CC
    CC=$(arch_tool "$arch" gcc)
    dpkg-architecture -a"$arch" -c dpkg-shlibdeps -Tdebian/substvars \
      debian/pizzadrop/usr/lib/games/pizzadrop/pizzadrop
    dpkg-architecture -a"$arch" -c dpkg-gencontrol -ppizzadrop -Pdebian/pizzadrop -Tdebian/substvars
  )
  (cd "$tree" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z | xargs -0 md5sum) \
    >"$tree/DEBIAN/md5sums"
  chmod 0644 "$tree/DEBIAN/md5sums"

  deb=$out/pizzadrop_${version}_$arch.deb
  # Another version's package of this architecture goes: the one left is this one.
  find "$out" -maxdepth 1 -name "pizzadrop_*_$arch.deb" ! -name "${deb##*/}" -delete
  dpkg-deb --root-owner-group -Zxz --build "$tree" "$deb" >/dev/null
  echo "== wrote ${deb#"$root/"} ($(stat -c %s "$deb") bytes)"
  echo "   Depends: $(dpkg-deb -f "$deb" Depends)"
done

# ---------------------------------------------------------------- windows

# The licence as the Debian package's copyright file words it, as plain text.
licence_text() {
  echo "Copyright $(sed -n 's/^Copyright: //p' "$root/packaging/copyright" | head -n 1)"
  echo
  # The last paragraph of the copyright file is the licence, indented by one
  # space, with " ." for an empty line.
  awk '/^License: Expat$/ { text = ""; next } { text = text $0 "\n" } END { printf "%s", text }' \
    "$root/packaging/copyright" | sed 's/^ //; s/^\.$//'
}

# Windows' own tools read CRLF lines.
crlf() { sed 's/\r*$/\r/'; }

windows_packages() {
  local dir=$root/build-win-package name=pizzadrop-$version-windows-x64
  local work=$out/windows stage=$out/windows/$name
  echo "== building $dir" >&2
  # No time stamp in the program's headers and no build folder in its
  # strings: the same sources make the same program.
  LDFLAGS="-Wl,--no-insert-timestamp" CXXFLAGS="-ffile-prefix-map=$root=." \
    cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/x86_64-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DPIZZADROP_TESTS=OFF -DPIZZADROP_BENCH=OFF >/dev/null
  cmake --build "$dir" -j"$(nproc)" --target pizzadrop

  echo "== packaging pizzadrop $version for Windows x64"
  rm -rf "$work"
  mkdir -p "$stage"
  x86_64-w64-mingw32-strip --strip-all -o "$stage/pizzadrop.exe" "$dir/pizzadrop.exe"
  install -m 0644 -t "$stage" "$root/data/background.bmp" "$root/data/pizza.bmp"
  sed "s/@VERSION@/$version/g" "$root/packaging/windows/README.txt" | crlf >"$stage/README.txt"
  licence_text | crlf >"$stage/LICENSE.txt"
  chmod 0644 "$stage/README.txt" "$stage/LICENSE.txt"
  find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

  # One folder, its files in a fixed order, no Unix extra fields.
  local zip=$out/$name.zip
  rm -f "$zip"
  (cd "$work" && TZ=UTC zip -q -X -9 "$zip" "$name/" \
    "$name/pizzadrop.exe" "$name/background.bmp" "$name/pizza.bmp" "$name/README.txt" "$name/LICENSE.txt")
  echo "== wrote ${zip#"$root/"} ($(stat -c %s "$zip") bytes)"

  local setup=$out/$name-setup.exe numeric
  # Four numbers for the installer's version information: 0.1 is 0.1.0.0.
  numeric=$(echo "$version.0.0.0" | cut -d . -f 1-4)
  rm -f "$setup"
  makensis -V2 -NOCD -DVERSION="$version" -DNUMERIC_VERSION="$numeric" -DFILES="$stage" \
    -DICON="$dir/src/app/pizzadrop.ico" -DOUTFILE="$setup" "$root/packaging/windows/pizzadrop.nsi"
  echo "== wrote ${setup#"$root/"} ($(stat -c %s "$setup") bytes)"
}

if $windows; then windows_packages; fi
