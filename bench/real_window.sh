#!/usr/bin/env bash
# The real program in an X window (Xvfb), as a player starts it:
#  - start-up to the main menu with Space held from the start (the logo screens
#    skipped): wall time from the program's start to the first picture of the
#    menu on the screen, and to the menu fully faded in;
#  - the program sitting on the main menu: the share of one core the whole
#    process (every thread) takes over 10 s, read from /proc.
# Usage: bench/real_window.sh [build folder] (default: build). Needs Xvfb,
# xdotool and ImageMagick. LP_NUM_THREADS defaults to 2. Ends on SIGTERM or
# SIGINT, taking its Xvfb and the program with it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
work=$(mktemp -d /tmp/hb_real_window.XXXXXX)
. bench/real_window_common.sh

"$build/demodata" "$work/data" >/dev/null

start_xvfb
start_game_skipping_intro

# Pictures of the screen with their times until 10 s after the start.
mkdir "$work/shots"
n=0
while :; do
  t=$(( $(now_ms) - start ))
  [ "$t" -gt 10000 ] && break
  game_running
  shot "$work/shots/$(printf %04d $n)_$t.miff"
  n=$((n + 1))
  sleep 0.02
done
kill "$focuser_pid" 2>/dev/null || true
focused=$(cat "$work/focused" 2>/dev/null || true)
xdotool keyup space
sleep 1
shot "$work/menu.miff"
convert "$work/menu.miff" "$work/menu.png"

# The main menu's picture is the last one; how far each earlier picture is from it.
first_ms="" whole_ms=""
total=$((1024 * 768))
for f in "$work"/shots/*.miff; do
  t=${f##*_}; t=${t%.miff}
  convert "$f" "$work/shot.png" 2>/dev/null || continue
  differing=$(compare -metric AE -fuzz 3% "$work/shot.png" "$work/menu.png" null: 2>&1 || true)
  differing=${differing%% *}
  # The first picture with most of the menu on it (the fade in under way) and the first that is the menu.
  if [ -z "$first_ms" ] && awk -v d="$differing" -v n="$total" 'BEGIN{exit !(d < n * 0.5)}' 2>/dev/null; then
    # A dark picture is still a fade: the menu is on screen once its bright parts show.
    mean=$(convert "$work/shot.png" -colorspace Gray -format '%[fx:mean]' info:)
    menu_mean=$(convert "$work/menu.png" -colorspace Gray -format '%[fx:mean]' info:)
    awk -v a="$mean" -v b="$menu_mean" 'BEGIN{exit !(a > b * 0.5)}' && first_ms=$t
  fi
  if [ -z "$whole_ms" ] && [ "${differing:-$total}" -lt 200 ] 2>/dev/null; then whole_ms=$t; fi
done
[ -n "$whole_ms" ] || { echo "the main menu did not come up within 10 s" >&2; cp "$work/menu.png" /tmp/hb_real_window_last.png; exit 1; }
echo "pictures of the screen: $n over 10 s; the window had the focus at ${focused:-?} ms"
echo "start to main menu on screen (first picture of it): ${first_ms:-?} ms"
echo "start to main menu fully faded in: $whole_ms ms"

# Idle on the main menu: CPU of the whole process over 10 s.
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$game_pid/stat"; }
c0=$(cpu); w0=$(now_ms)
sleep "${HB_IDLE_SECONDS:-10}"
c1=$(cpu); w1=$(now_ms)
awk -v c="$((c1 - c0))" -v hz="$ticks" -v w="$((w1 - w0))" \
  'BEGIN{printf "idle on the main menu: %.1f %% of a core (%.2f s CPU over %.1f s, whole process)\n", 100 * c / hz / (w / 1000), c / hz, w / 1000}'
echo "threads: $(ls /proc/$game_pid/task | wc -l), LP_NUM_THREADS=$LP_NUM_THREADS, load: $(cut -d' ' -f1-3 /proc/loadavg)"
[ -n "${HB_BENCH_PNG_DIR:-}" ] && cp "$work/menu.png" "$HB_BENCH_PNG_DIR/real_window_menu.png"
exit 0
