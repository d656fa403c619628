#!/usr/bin/env bash
# A long show, watched: bench/soak.sh [MINUTES]
# Plays a series of camera JPEGs, large PNGs, TIFFs, GIFs, a raw file, JPEG 2000
# and HD Photo with two seconds per picture, random effects and looping MIDI
# music, while a script switches the thumbnail strip, turns pictures, applies
# the colour dialog and starts new shows now and then. Prints resident memory,
# heap, file descriptors, threads and GStreamer elements every 10 s and a final
# verdict: after the first two minutes resident memory stays within 5 % (or
# 20 MB, the larger) of its two-minute level, and the counts stay flat.
# Without MINUTES (as scripts/bench.sh runs it) it plays for 1 minute, which
# shows that the show runs but is too short for a verdict; give 30 for that.
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-1}
if ! [[ "$minutes" =~ ^[0-9]+$ ]] || [ "$minutes" -lt 1 ]; then
  echo "usage: bench/soak.sh [MINUTES]" >&2
  exit 2
fi
[ -n "${1:-}" ] || echo "soak: 1 minute, too short for a verdict (bench/soak.sh 30 judges the goal)"

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target soak-show vuridev-hdphoto samples sounds >/dev/null

scratch=$(mktemp -d)
chmod 700 "$scratch"
mkdir -p "$scratch/config" "$scratch/runtime"
chmod 700 "$scratch/runtime"
cleanup() {
  [ -z "${xvfb:-}" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime"

# On a virtual X server where there is one, so that the show draws through the
# same window system path as on a desktop; else offscreen on a screen of the
# same size.
if command -v Xvfb >/dev/null; then
  # The server picks a free display and tells its number.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
  [ -s "$scratch/display" ] || { echo "soak: Xvfb did not start"; exit 1; }
  export DISPLAY=:$(cat "$scratch/display") QT_QPA_PLATFORM=xcb
  echo "soak: on Xvfb, 1920 x 1080"
else
  cat >"$scratch/screen.json" <<'EOF'
{ "screens": [ { "name": "soak", "x": 0, "y": 0, "width": 1920, "height": 1080,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }
EOF
  export QT_QPA_PLATFORM="offscreen:configfile=$scratch/screen.json"
  echo "soak: offscreen, 1920 x 1080 (Xvfb is missing)"
fi

build/bin/soak-show --seconds $((minutes * 60)) --sample-seconds 10 --picture-seconds 2
