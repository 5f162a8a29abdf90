#!/usr/bin/env bash
# Sets up the machine (scripts/deps.sh), then runs every stage in turn and
# stops at the first that fails:
# 1. the layering and format checks;
# 2. the release build (RelWithDebInfo, GCC, -Werror under CI) and its whole
#    CTest suite, each program in its shards, shuffled and repeated;
# 3. the threaded tests (network transport, the cover map's workers) under the
#    thread sanitizer, in a build of their own (build-tsan, clang);
# 4. the whole suite again under the address and undefined-behaviour
#    sanitizers (build-asan, clang);
# 5. every fuzz target for a few seconds (build-fuzz, clang and libFuzzer).
# The builds of stages 3 to 5 run in the background once the release build is
# done, in the cores its tests leave idle (see start_later_builds below).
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

# Runs the CTest suite of a build tree: every test program in its shards, side by
# side (extra arguments go to ctest). With a seed, each shard runs shuffled and
# twice, so no test may lean on what another left in process-wide state. A
# failure prints, last, what failed and the seed that runs its order again.
run_ctest() {
  local dir=$1 seed=$2
  shift 2
  local log status=0
  log=$(mktemp)
  if [ "$seed" != 0 ]; then
    GTEST_SHUFFLE=1 GTEST_REPEAT=2 GTEST_RANDOM_SEED=$seed \
      ctest --test-dir "$dir" -j "$jobs" --output-on-failure "$@" 2>&1 | tee "$log" || status=1
  else
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure "$@" 2>&1 | tee "$log" || status=1
  fi
  grep -q '100% tests passed' "$log" || status=1
  if [ $status -ne 0 ]; then
    # A long log may be shown cut short: what failed comes again, last.
    echo "== what failed in $dir"
    [ "$seed" != 0 ] && echo "(shuffled with GTEST_RANDOM_SEED=$seed; GTEST_SHUFFLE=1 GTEST_REPEAT=2 GTEST_RANDOM_SEED=$seed runs that order again)"
    sed -n '/tests failed out of/,$p' "$log"
    grep -E -A6 ': Failure$|^\[  FAILED  \]|Sanitizer|terminate called|Segmentation|Aborted' "$log" | head -80 || true
  fi
  rm -f "$log"
  return $status
}

echo "== layering (${SECONDS} s)"
bash scripts/check_layering.sh

echo "== format (${SECONDS} s)"
bash scripts/check_format.sh

echo "== build (RelWithDebInfo) (${SECONDS} s)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHB_WERROR=$werror
cmake --build build -j "$jobs"

# The sanitizer builds use clang, which compiles them in about half GCC's time;
# a folder configured with another compiler is set up again.
sanitizer_compiler=()
if command -v clang++ >/dev/null; then
  sanitizer_compiler=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)
fi
configure_sanitizer_build() {
  local dir=$1
  shift
  if [ ${#sanitizer_compiler[@]} -gt 0 ] && [ -f "$dir/CMakeCache.txt" ] &&
    ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
  cmake -S . -B "$dir" -G Ninja "${sanitizer_compiler[@]}" -DHB_BUILD_BENCH=OFF -DHB_WERROR=$werror "$@"
}
build_tsan() {
  configure_sanitizer_build build-tsan -DCMAKE_BUILD_TYPE=Debug -DHB_TSAN=ON &&
    cmake --build build-tsan -j "$jobs" --target test_platform_net test_Net_dp8 test_sim
}
# Line tables are all a sanitizer report needs; full debug sections would make
# this the largest build by far. At -O1 the suite runs several times faster than
# unoptimised and the sanitizers still see every access.
build_asan() {
  configure_sanitizer_build build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG='-g1 -O1' \
    -DCMAKE_C_FLAGS_DEBUG='-g1 -O1' -DHB_SANITIZE=ON &&
    cmake --build build-asan -j "$jobs"
}
build_fuzz() {
  if command -v clang++ >/dev/null; then bash scripts/fuzz.sh --build-only; fi
}

# The later stages' builds run one after the other in a process group of their
# own, ended with the script, at the nice value given (if one is). Each leaves its exit
# status in build/later/<folder>.status and its output in build/later/<folder>.log;
# a build that has its status is not run again.
later=$root/build/later
rm -rf "$later"
mkdir -p "$later"
start_later_builds() {
  set -m
  (
    set +e
    if [ $# -gt 0 ]; then renice -n "$1" -p $BASHPID >/dev/null; fi
    for b in tsan asan fuzz; do
      [ -e "$later/build-$b.status" ] && continue
      "build_$b" >>"$later/build-$b.log" 2>&1
      echo $? >"$later/build-$b.status"
    done
  ) &
  later_builds=$!
  set +m
}
# While a stage runs tests the builds go below its priority: they take the cores
# the tests leave idle and hold no test back. While a stage waits for one of them
# they go on at the script's own priority: below it they get almost no core on a
# machine doing other work.
base_nice=$(nice)
# Raising a priority again may need a privilege this user lacks.
can_raise=false
if (renice -n 19 -p $BASHPID && renice -n "$base_nice" -p $BASHPID) >/dev/null 2>&1; then can_raise=true; fi
# Every thread of every process under the builds: ninja gives each compiler a
# process group of its own, so renicing the builds' group would miss them.
later_build_tasks() {
  local pids=("$later_builds") i=0
  while [ $i -lt ${#pids[@]} ]; do
    # shellcheck disable=SC2207
    pids+=($(pgrep -P "${pids[$i]}" || true))
    i=$((i + 1))
  done
  for p in "${pids[@]}"; do ls "/proc/$p/task" 2>/dev/null || true; done
}
# Twice: a process started while the first pass ran took its parent's old value.
renice_later_builds() {
  local tasks
  for _ in 1 2; do
    tasks=$(later_build_tasks)
    if [ -n "$tasks" ]; then
      # shellcheck disable=SC2086
      renice -n "$1" -p $tasks >/dev/null 2>&1 || true
    fi
  done
}
later_builds_below() { renice_later_builds 19; }
later_builds_up() {
  if $can_raise; then
    renice_later_builds "$base_nice"
    return
  fi
  # Without the privilege they are stopped and started again, ninja taking up
  # where it was stopped. A build stopped in the middle is run again (one that
  # had failed fails again, with its errors).
  kill -- -"$later_builds" 2>/dev/null || true
  wait "$later_builds" 2>/dev/null || true
  for f in "$later"/*.status; do
    [ -e "$f" ] && [ "$(cat "$f")" != 0 ] && rm -f "$f"
  done
  start_later_builds
}
start_later_builds 19
trap 'kill -- -$later_builds 2>/dev/null || true' EXIT

# Waits for one of the later builds and says how it went; a failed build shows
# its errors.
wait_for_build() {
  local status=$later/$1.status log=$later/$1.log
  [ -e "$status" ] || later_builds_up
  while [ ! -e "$status" ]; do
    if ! kill -0 "$later_builds" 2>/dev/null && [ ! -e "$status" ]; then
      echo "the $1 build stopped without a result"
      return 1
    fi
    sleep 2
  done
  if [ "$(cat "$status")" != 0 ]; then
    grep -E -B2 -A12 'error:|FAILED:' "$log" | head -120 || tail -60 "$log"
    echo "the $1 build failed (its output: $log)"
    return 1
  fi
  echo "-- $1 built ($(grep -c '^\[' "$log" || true) steps, ${SECONDS} s)"
}

echo "== tests, each program in its shards, shuffled and repeated (${SECONDS} s)"
# One seed for every program, chosen here so a failing order can be run again.
# Each shard has its own time limit from its measured time (cmake/halbrinth.cmake);
# the default below is for the few checks that are not test programs.
run_ctest build $((RANDOM % 99999 + 1)) --timeout 600

echo "== network transport and the cover map's workers under the thread sanitizer (${SECONDS} s)"
wait_for_build build-tsan
# The programs run whole, limited to the threaded tests.
later_builds_below
tsan_runs=()
for t in test_platform_net test_Net_dp8 test_sim; do
  (cd build-tsan && TSAN_OPTIONS=halt_on_error=1 "./$t" --gtest_brief=1 \
    --gtest_filter='*Session*:*Wire*:*Dp*:*CoverMapThreads*') >"build-tsan/$t.log" 2>&1 &
  tsan_runs+=($!)
done
tsan_status=0
for run in "${tsan_runs[@]}"; do wait "$run" || tsan_status=1; done
for t in test_platform_net test_Net_dp8 test_sim; do
  echo "-- $t: $(grep -E '^\[  (PASSED|FAILED)  \] [0-9]+ tests?' "build-tsan/$t.log" | tr '\n' ' ')"
done
if [ $tsan_status -ne 0 ]; then
  cat build-tsan/test_*.log
  exit 1
fi
# A CI machine's disk is small: what a stage no longer needs goes.
if [ -n "${CI:-}" ]; then rm -rf build-tsan; fi

echo "== build (address and undefined-behaviour sanitizers) (${SECONDS} s)"
wait_for_build build-asan

echo "== tests under the sanitizers (${SECONDS} s)"
later_builds_below
# Mesa's drivers are unloaded at exit, so their leaks cannot be suppressed by name;
# GL tests pin them with dlopen(RTLD_NODELETE) in their own main.
ASAN_OPTIONS=abort_on_error=0:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest build-asan 0 --timeout 1200

echo "== fuzz targets (clang, libFuzzer) (${SECONDS} s)"
if command -v clang++ >/dev/null; then
  wait_for_build build-fuzz
  # Each target a quarter minute under CI, a short run on a developer's machine.
  if [ -n "${CI:-}" ]; then fuzz_seconds=15; else fuzz_seconds=3; fi
  bash scripts/fuzz.sh "$fuzz_seconds"
else
  echo "clang++ not found: fuzz targets skipped (the corpora are still replayed by ctest)"
fi
echo "== every stage passed (${SECONDS} s)"
