#!/usr/bin/env bash
# Start-up time: from process start until the main window is mapped on a
# virtual X server, median of 5 starts, next to a minimal Qt program measured
# the same way in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bin
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "startup: $tool missing (apt-get install xvfb xdotool)"; exit 0; }
done

display=:97
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
scratch=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$scratch"' EXIT
export DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$scratch" XDG_RUNTIME_DIR="$scratch"
chmod 700 "$scratch"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# Milliseconds from launch until a visible window with the title appears.
measure() {
  local title=$1; shift
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  local pid=$!
  until xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do :; done
  end=$(date +%s%N)
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  echo $(( (end - start) / 1000000 ))
}

median() { sort -n | sed -n 3p; }

program=$(for _ in 1 2 3 4 5; do measure "PQS Vuridev" "$bin/vuridev"; done | median)
minimal=$(for _ in 1 2 3 4 5; do measure "Minimal Window" "$bin/minimal-window"; done | median)
echo "start-up to main window (median of 5): vuridev ${program} ms, minimal Qt window ${minimal} ms, ratio $(awk "BEGIN { printf \"%.2f\", $program / $minimal }")"
