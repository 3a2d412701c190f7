#!/usr/bin/env bash
# Makes Pizzadrop's Debian packages:
#
#   scripts/package.sh [amd64|arm64]...    (both when none is named)
#
# writes build/packages/pizzadrop_VERSION_ARCH.deb, VERSION being the one in
# CMakeLists.txt's project(). This machine's own architecture is built here;
# arm64 with Debian's cross compiler and the multiarch arm64 libraries. Both
# with Debian's hardening flags, stripped. The dependencies come from the
# program itself: dpkg-shlibdeps looks up the package of every library it
# links, for that architecture. The files that describe the package live in
# packaging/; the debian/ folder that dpkg's tools read is made in the build
# tree for each run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/packages
umask 022

host=$(dpkg --print-architecture)
archs=("$@")
((${#archs[@]})) || archs=(amd64 arm64)
for arch in "${archs[@]}"; do
  [[ $arch == "$host" || $arch == arm64 ]] && continue
  echo "usage: $0 [amd64|arm64]...: $arch is neither this machine's architecture nor arm64" >&2
  exit 2
done

"$root/scripts/install-deps.sh" package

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
echo "== drawing the icons"
rm -rf "$out/icons"
python3 "$root/scripts/make_pictures.py" --icons "$out/icons"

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
  dpkg-deb --root-owner-group -Zxz --build "$tree" "$deb" >/dev/null
  echo "== wrote ${deb#"$root/"} ($(stat -c %s "$deb") bytes)"
  echo "   Depends: $(dpkg-deb -f "$deb" Depends)"
done
