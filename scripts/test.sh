#!/usr/bin/env bash
# Builds and runs every test.  scripts/test.sh [--sanitize]
#   --sanitize  builds in build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."

preset=dev
if [ "${1:-}" = "--sanitize" ]; then
  preset=asan-ubsan
fi

bash scripts/deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"

# Tests run without a display, with private configuration and runtime folders
# (so the user's own stored settings are never touched); the sound tests route
# their audio to a sink of their own.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/config" "$scratch/runtime" "$scratch/data" "$scratch/cache"
chmod 700 "$scratch/runtime"
export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$scratch/config"
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_DATA_HOME="$scratch/data"
export XDG_CACHE_HOME="$scratch/cache"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

ctest --preset "$preset" -j "$(nproc)"
