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

scratch=$(mktemp -d)
chmod 700 "$scratch"
# Let the server pick a free display and tell its number, so that a server
# left over from another run can never be measured by mistake.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { echo "startup: Xvfb did not start"; exit 1; }
export DISPLAY=:$(cat "$scratch/display") QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$scratch" XDG_RUNTIME_DIR="$scratch"

# Milliseconds from launch until a visible window with the title appears.
measure() {
  local title=$1; shift
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  local pid=$!
  local deadline=$((start + 30000000000))
  until xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do
    if [ "$(date +%s%N)" -gt "$deadline" ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "startup: no window \"$title\" appeared" >&2
      kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
      return 1
    fi
  done
  end=$(date +%s%N)
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  echo $(( (end - start) / 1000000 ))
}

median() { sort -n | sed -n 3p; }

program=$(for _ in 1 2 3 4 5; do measure "PQS Vuridev" "$bin/vuridev"; done | median)
minimal=$(for _ in 1 2 3 4 5; do measure "Minimal Window" "$bin/minimal-window"; done | median)
[ -n "$program" ] && [ -n "$minimal" ] || { echo "startup: too few windows appeared to measure"; exit 1; }
echo "start-up to main window (median of 5): vuridev ${program} ms, minimal Qt window ${minimal} ms, ratio $(awk "BEGIN { printf \"%.2f\", $program / $minimal }")"
