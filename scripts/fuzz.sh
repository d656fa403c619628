#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, coverage for the
# program's own code) into build-fuzz/ and runs each for SECONDS seconds,
# seeded with the reader's fixtures. Prints the executions of every target;
# exits non-zero when a target finds a crash, a leak or a timeout.
#   scripts/fuzz.sh SECONDS [NAME...]   NAME: only these targets (jxl, hdphoto, ...)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS [NAME...]}
shift

bash scripts/deps.sh
need=()
command -v clang++ >/dev/null || need+=(clang)
[ -n "$(find /usr/lib/llvm-*/lib/clang -name 'libclang_rt.fuzzer-x86_64.a' 2>/dev/null | head -1)" ] ||
  need+=(libclang-rt-14-dev)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then apt=(apt-get); else apt=(sudo apt-get); fi
  DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

flags="-fsanitize=address,fuzzer-no-link -fno-omit-frame-pointer -g -O1"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address" \
  -DVURIDEV_FUZZ=ON -DVURIDEV_BENCHMARKS=OFF >/dev/null
# The modern formats' fixtures are written by our own tool at build time.
cmake --build build-fuzz --target modern-fixtures -j 2 >/dev/null
targets=$(cmake --build build-fuzz --target help | sed -n 's/^\(fuzz_[a-z0-9]*\):.*/\1/p' | sort)
if [ $# -gt 0 ]; then
  for name in "$@"; do
    grep -qx "fuzz_$name" <<<"$targets" || { echo "fuzz.sh: no target $name" >&2; exit 2; }
  done
  targets=$(printf 'fuzz_%s\n' "$@")
fi
# shellcheck disable=SC2086
cmake --build build-fuzz --target $targets -j 2

# The fixtures seed each target by the extensions it reads.
declare -A seeds=(
  [jpeg]="jpg jpe" [png]="png" [gif]="gif" [tiff]="tif tiff g3f" [fax]="fax" [jp2]="jp2"
  [j2k]="j2k" [raw]="nef" [hdphoto]="hdp wdp" [bmp]="bmp dib rle" [ico]="ico" [cur]="cur"
  [pnm]="ppm pgm pbm pxm" [wbmp]="wbmp" [tga]="tga" [pcx]="pcx" [dcx]="dcx" [psd]="psd"
  [dicom]="dcm" [wmf]="wmf" [heif]="heic" [avif]="avif" [webp]="webp" [jxl]="jxl"
  [facts]="jpg tif png webp heic avif jxl" [animation]="gif png webp")
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen
status=0
for target in $targets; do
  name=${target#fuzz_}
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  for ext in ${seeds[$name]:-}; do
    find tests/fixtures build-fuzz/fixtures-modern -maxdepth 1 -type f -name "*.$ext" \
      -exec cp {} "$corpus/" \;
  done
  log=build-fuzz/$name.log
  mkdir -p build-fuzz/artifacts
  if build-fuzz/bin/"$target" "$corpus" -max_total_time="$seconds" -timeout=10 \
       -rss_limit_mb=2560 -max_len=65536 -print_final_stats=1 \
       -artifact_prefix=build-fuzz/artifacts/"$name"- >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  printf '%-10s %-6s %s executions\n' "$name" "$result" "${runs:-?}"
done
exit $status
