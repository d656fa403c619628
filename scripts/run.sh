#!/usr/bin/env bash
# Builds the program (release) and starts it on the sample pictures.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake --preset release >/dev/null
# Only what the program's folder holds: the program, its decoder helpers, the
# sample pictures, sounds and icons; the tests and benchmarks are left for
# scripts/test.sh and scripts/bench.sh.
cmake --build --preset release -j "$(nproc)" \
  --target vuridev vuridev-hdphoto vuridev-jxl samples handyfotos sounds icons

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "PQS Vuridev is a desktop program and needs a desktop session (X11 or Wayland)."
  echo "Without one, try it under a virtual X server:"
  echo "  sudo apt-get install xvfb && xvfb-run -s '-screen 0 1920x1080x24' build/bin/vuridev"
  exit 1
fi
exec build/bin/vuridev
