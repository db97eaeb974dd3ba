#!/usr/bin/env bash
# Installs everything the two builds and their tests need on Debian 12. Quiet and non-interactive;
# does nothing when all of it is already there.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git ca-certificates
  zlib1g-dev googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 libz-mingw-w64-dev
  wine wine32:i386 fonts-wine xvfb x11-utils imagemagick fonts-ipafont-gothic locales
  openssl python3
  dpkg-dev lintian man-db
)

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -ne 0 ]; then
  echo "installing: ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo[@]}" dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
fi

# Wine reports code page 932 only when the Japanese locale exists, and 1252 / 437 (an English
# system's ANSI and OEM code pages, which differ) only when en_US exists.
for locale in ja_JP en_US; do
  if ! locale -a 2>/dev/null | grep -qi "^$locale\.utf-\?8$"; then
    "${sudo[@]}" sed -i "s/^# *$locale.UTF-8 UTF-8/$locale.UTF-8 UTF-8/" /etc/locale.gen
    "${sudo[@]}" locale-gen >/dev/null
  fi
done
