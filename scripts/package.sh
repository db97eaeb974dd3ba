#!/usr/bin/env bash
# Makes the packages:
# - the portable Windows package: one zip with Vaultpak2.exe and vaultpak.exe. The program keeps
#   its settings file beside itself, so unpacking the zip anywhere is the whole installation;
# - the Debian package of the command-line tool: vaultpak, its manual page and bash completion.
#   scripts/package.sh            builds both (the win32 preset, and natively in build/deb) and
#                                 writes build/package/vaultpak_2.0.0_amd64.deb and
#                                 build/package/Vaultpak2-2.0.0-win32.zip; prints their paths,
#                                 the zip's last
#   scripts/package.sh BUILD OUT  packs the programs of an existing win32 build folder into OUT
set -euo pipefail
umask 022
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-}
out=$(realpath -m "${2:-$root/build/package/Vaultpak2-2.0.0-win32.zip}")

# The Debian package, with Debian's own tools: the tool built with Debian's build flags and put in
# place by cmake --install (DESTDIR, GNUInstallDirs); dpkg-shlibdeps computes the dependencies,
# dpkg-gencontrol writes the control file from packaging/debian, dpkg-deb packs the tree.
make_deb() {
  local bin=$root/build/deb
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  local cxxflags ldflags
  cxxflags="$(cd "$root" && dpkg-buildflags --get CPPFLAGS)"
  cxxflags+=" $(cd "$root" && dpkg-buildflags --get CXXFLAGS)"
  ldflags=$(cd "$root" && dpkg-buildflags --get LDFLAGS)
  local flags=(-DCMAKE_BUILD_TYPE=Release -DVPK_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr
               "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags")
  cmake -S "$root" -B "$bin" -G Ninja "${flags[@]}" >/dev/null
  cmake --build "$bin" --target vaultpak vaultpak-manual >/dev/null

  local version arch
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$bin/CMakeCache.txt")
  arch=$(dpkg --print-architecture)
  local logged
  logged=$(dpkg-parsechangelog -l "$root/packaging/debian/changelog" -SVersion)
  if [ "$logged" != "$version" ]; then
    echo "package.sh: packaging/debian/changelog is at $logged, the project at $version" >&2
    return 1
  fi
  # The package's times are those of its changelog entry, so that a rebuild gives the same bytes.
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$root/packaging/debian/changelog" -STimestamp)
  export SOURCE_DATE_EPOCH

  local work
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  mkdir -p "$work/debian"
  cp "$root/packaging/debian/control" "$root/packaging/debian/changelog" "$work/debian/"
  local stage=$work/debian/vaultpak
  DESTDIR=$stage cmake --install "$bin" --strip >/dev/null
  mkdir -p "$stage/DEBIAN"
  # As dh_strip leaves an executable: no comment or note sections either.
  strip --remove-section=.comment --remove-section=.note "$stage/usr/bin/vaultpak"
  # What debhelper would do: compressed manual page and changelog, the copyright file.
  gzip -9n "$stage/usr/share/man/man1/vaultpak.1"
  local doc=$stage/usr/share/doc/vaultpak
  mkdir -p "$doc"
  cp "$root/packaging/debian/copyright" "$doc/"
  gzip -9nc "$root/packaging/debian/changelog" > "$doc/changelog.gz"
  chmod 644 "$doc/"*
  (cd "$work" &&
   dpkg-shlibdeps -Tdebian/vaultpak.substvars debian/vaultpak/usr/bin/vaultpak &&
   dpkg-gencontrol -pvaultpak -Tdebian/vaultpak.substvars -Pdebian/vaultpak -v"$version")
  (cd "$stage" && find usr -type f -printf '%P\n' | LC_ALL=C sort | sed 's|^|usr/|' |
   xargs md5sum > DEBIAN/md5sums)
  chmod 644 "$stage/DEBIAN/md5sums"
  local deb=$root/build/package/vaultpak_${version}_${arch}.deb
  mkdir -p "$(dirname "$deb")"
  rm -f "$deb"
  dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
  echo "$deb"
}

if [ -z "$build" ]; then
  "$root/scripts/install-deps.sh" >&2
  make_deb
  build=$root/build/win32
  if [ ! -f "$build/build.ninja" ]; then (cd "$root" && cmake --preset win32 >/dev/null); fi
  cmake --build "$build" --target Vaultpak2 vaultpak >/dev/null
fi
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/Vaultpak2"
cp "$build/program/Vaultpak2.exe" "$build/cli/vaultpak.exe" "$stage/Vaultpak2/"
i686-w64-mingw32-strip "$stage/Vaultpak2/"*.exe
mkdir -p "$(dirname "$out")"
rm -f "$out"
(cd "$stage" && python3 -m zipfile -c "$out" Vaultpak2)
echo "$out"
