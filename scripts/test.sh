#!/usr/bin/env bash
# Sets up the machine, builds, runs the whole test suite, then runs the unit
# tests again in a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/deps.sh

export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
jobs=$(nproc)

werror=OFF
if [ -n "${CI:-}" ]; then werror=ON; fi

# Runs every test program of a build tree whole, shuffled and twice (extra
# arguments are environment settings): no test may lean on what another left
# in process-wide state. A failure prints the seed that runs its order again.
# New test folders are picked up from the build tree.
run_shuffled() {
  local dir=$1
  shift
  local logs status=0 t name
  logs=$(mktemp -d)
  # One seed for every program, chosen here so a failing order can be run again.
  local seed=$((RANDOM % 99999 + 1))
  # The programs run side by side; a failing program's output is shown whole.
  find "$dir" -maxdepth 1 -type f -executable -name 'test_*' | sort |
    xargs -P "$jobs" -I{} sh -c 'cd "$1" && shift && t=$1 && shift &&
      env "$@" "$t" --gtest_shuffle --gtest_random_seed='"$seed"' --gtest_repeat=2 --gtest_brief=1 \
        >"$0/${t##*/}.log" 2>&1 ||
      echo "exit code $?" >"$0/${t##*/}.failed"' "$logs" "$dir" {} "$@" || true
  local failed=()
  for t in $(find "$dir" -maxdepth 1 -type f -executable -name 'test_*' | sort); do
    name=${t##*/}
    if [ -e "$logs/$name.failed" ]; then
      echo "FAILED: $name shuffled and repeated"
      cat "$logs/$name.log"
      failed+=("$name")
      status=1
    else
      echo "-- $name: $(grep -E 'PASSED|tests ran' "$logs/$name.log" | tail -1)"
    fi
  done
  # A long log may be shown cut short: what failed comes again, last.
  for name in "${failed[@]}"; do
    echo "== what failed in $name ($(cat "$logs/$name.failed"); --gtest_random_seed=$seed --gtest_repeat=2 runs that order again)"
    grep -E -A6 ': Failure$|^\[  FAILED  \]|Sanitizer|terminate called|Segmentation|Aborted' "$logs/$name.log" | head -80 || true
  done
  rm -rf "$logs"
  return $status
}

echo "== layering (${SECONDS} s)"
bash scripts/check_layering.sh

echo "== format (${SECONDS} s)"
bash scripts/check_format.sh

echo "== build (RelWithDebInfo) (${SECONDS} s)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHB_WERROR=$werror
cmake --build build -j "$jobs"

echo "== tests (${SECONDS} s)"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300

echo "== tests shuffled and repeated (${SECONDS} s)"
# Once, in the normal build: the sanitizer build runs each test once below,
# and repeating its slow battles would double the run for little more.
run_shuffled "$root/build"

echo "== network transport and the cover map's workers under the thread sanitizer (${SECONDS} s)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHB_TSAN=ON -DHB_BUILD_BENCH=OFF -DHB_WERROR=$werror
cmake --build build-tsan -j "$jobs" --target test_platform_net test_Net_dp8 test_sim
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -j "$jobs" --output-on-failure --timeout 300 \
  -R 'Session|Wire|Dp|CoverMapThreads'
# A CI machine's disk is small: what a stage no longer needs goes.
if [ -n "${CI:-}" ]; then rm -rf build-tsan; fi

echo "== build (address and undefined-behaviour sanitizers) (${SECONDS} s)"
# Line tables are all a sanitizer report needs; full debug sections would make
# this the largest build by far.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
  -DHB_SANITIZE=ON -DHB_BUILD_BENCH=OFF -DHB_WERROR=$werror
cmake --build build-asan -j "$jobs"

echo "== tests under the sanitizers (${SECONDS} s)"
# Mesa's drivers are unloaded at exit, so their leaks cannot be suppressed by name;
# GL tests pin them with dlopen(RTLD_NODELETE) in their own main.
ASAN_OPTIONS=abort_on_error=0:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 600 -LE no_sanitizer

echo "== fuzz targets (clang, libFuzzer) (${SECONDS} s)"
if command -v clang++ >/dev/null; then
  # Each target a quarter minute under CI, a short run on a developer's machine.
  if [ -n "${CI:-}" ]; then fuzz_seconds=15; else fuzz_seconds=3; fi
  bash scripts/fuzz.sh "$fuzz_seconds"
else
  echo "clang++ not found: fuzz targets skipped (the corpora are still replayed by ctest)"
fi
