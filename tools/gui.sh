#!/usr/bin/env bash
# From a clone to a running graphical front end: installs what the build needs from Debian's
# packages when it is missing (a C++ compiler, CMake, Boost), builds the program and starts
# `zelphyr gui`, which opens the page in the browser. Ctrl-C ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
need=()
command -v g++ >/dev/null || need+=(g++)
command -v cmake >/dev/null || need+=(cmake)
[ -f /usr/include/boost/beast/http.hpp ] || need+=(libboost-dev)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing ${need[*]} ..."
  $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target zelphyr >/dev/null
exec build/zelphyr gui
