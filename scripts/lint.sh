#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over the program's sources,
# and checks that every C++ file is formatted with .clang-format. Exits non-zero
# on any finding.  scripts/lint.sh [FILE...]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake --preset dev >/dev/null
# Generated sources (moc, resources) must exist for the compile commands.
cmake --build --preset dev -j "$(nproc)" >/dev/null

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files 'src/*.cpp' 'tools/*.cpp' | grep -v '^src/picture/read/codecs/vuridev-hdphoto/')
fi

status=0
mapfile -t formatted < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run -Werror "${formatted[@]}" 2>/dev/null; then
  echo "lint: files not formatted with .clang-format:"
  clang-format --dry-run "${formatted[@]}" 2>&1 | grep -o '^[^:]*\.\(cpp\|h\)' | sort -u
  status=1
fi

printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 \
  clang-tidy -p build-dev --quiet --warnings-as-errors='*' 2>/dev/null || status=1
exit $status
