#!/usr/bin/env bash
# Runs every test program of a built tree whole and writes how long each test
# took to tests/test_times.txt, from which CMake cuts the programs into shards
# (cmake/halbrinth.cmake). Run it on a quiet machine after tests were added,
# moved or made slower, then configure again.
#   scripts/measure_test_times.sh [build dir] [programs at once]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "${1:-build}" && pwd)
jobs=${2:-4}
out=$root/tests/test_times.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
# The programs' data fixtures first (the simulation's data set).
ctest --test-dir "$build" -R '^simulation_data$' >/dev/null

mapfile -t programs < <(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: \(test_[A-Za-z0-9_]*\)\/[0-9]*$/\1/p' | sort -u)
printf '%s\n' "${programs[@]}" |
  xargs -P "$jobs" -I{} sh -c 'cd "$1" && "./$2" --gtest_brief=1 --gtest_output="xml:$3/$2.xml" >"$3/$2.log" 2>&1 ||
    { echo "$2 failed: its times are not taken" >&2; rm -f "$3/$2.xml"; }' sh "$build" {} "$work"

{
  echo "# program Suite.Test milliseconds, measured by scripts/measure_test_times.sh"
  for p in "${programs[@]}"; do
    [ -f "$work/$p.xml" ] || continue
    # One <testcase .../> element a line: its name, time and suite.
    awk -v program="$p" '
      /<testcase / {
        name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
        t = $0; sub(/.* time="/, "", t); sub(/".*/, "", t)
        suite = $0; sub(/.* classname="/, "", suite); sub(/".*/, "", suite)
        printf "%s %s.%s %d\n", program, suite, name, t * 1000 + 0.5
      }' "$work/$p.xml"
  done
} >"$out.new"
mv "$out.new" "$out"
echo "wrote $out ($(grep -vc '^#' "$out") tests)"
