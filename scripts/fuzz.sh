#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz) and runs each for a few
# seconds from its seeds, saved corpus and regression inputs. Fails when a
# target crashes; the input is then under build-fuzz/fuzz-run/crashes/<target>/.
#   scripts/fuzz.sh [seconds per target] [target...]
#   scripts/fuzz.sh --build-only
# Found inputs go to build-fuzz/fuzz-run/corpus/<target>/, never into the tree:
# copy one into fuzz/regressions/<target>/ once its fault is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-3}
shift || true

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
jobs=${HB_FUZZ_JOBS:-$(nproc)}

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHB_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_all
[ "$seconds" = --build-only ] && exit 0

run=$root/build-fuzz/fuzz-run
seeds=$root/build-fuzz/fuzz-seeds
rm -rf "$run"
mkdir -p "$run"
build-fuzz/fuzz/fuzz_seeds "$seeds"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

fuzz_one() {
  local t=$1
  mkdir -p "$run/corpus/$t" "$run/crashes/$t"
  local dirs=("$run/corpus/$t")
  for d in "$seeds/$t" "$root/fuzz/corpus/$t" "$root/fuzz/regressions/$t"; do
    [ -d "$d" ] && dirs+=("$d")
  done
  # Paths are absolute: the targets work inside a scratch folder of their own.
  if "$root/build-fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 \
      -print_final_stats=1 -artifact_prefix="$run/crashes/$t/" "${dirs[@]}" >"$run/$t.log" 2>&1; then
    echo "fuzz $t: $(grep -E '^Done' "$run/$t.log" || echo done)"
  else
    echo "fuzz $t: FAILED (log $run/$t.log)"
    grep -E -A20 'ERROR|expectation failed|runtime error' "$run/$t.log" | cut -c1-240 | head -40
    return 1
  fi
}
export -f fuzz_one
export run seeds root seconds

export ASAN_OPTIONS=abort_on_error=0:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'fuzz_one {}'
