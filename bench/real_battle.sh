#!/usr/bin/env bash
# The real program in an X window (Xvfb) playing the full-size battle as a
# player reaches it, on a machine doing other things:
#  - the logo screens skipped with Space, then PLAY, "Hedgerows", TASK FORCE
#    and START clicked, with no ".cov" in the data set;
#  - START to the deployment screen on the screen, and the longest the screen
#    stood unchanged in between (the loading box should move at least once a
#    second);
#  - the deployment ended with the HUD's START after a few seconds, then the
#    battle's first three game minutes: its clock against the wall clock, and
#    every turn's CPU and wall time on the main thread, from the program's own
#    per-turn log (HALBRINTH_TICK_LOG);
#  - the cover worker threads the program ran (it starts all cores but two),
#    from its output.
# The targets: START to the deployment screen within 10 s, the screen never
# standing still for over 1 s on the way; the HUD's START to the first battle
# turn within 2.5 s; no turn over 50 ms CPU or 250 ms wall in the first three
# game minutes, and game 180 s within 185 s of wall time from the first
# battle turn.
# Usage: bench/real_battle.sh [build folder] (default: build). HB_SPINNERS
# processes spin beside it (default 6), HB_DEPLOY_SECONDS is how long the
# player looks at the deployment (default 5). Needs Xvfb, xdotool and
# ImageMagick; LP_NUM_THREADS defaults to 2. Ends on SIGTERM or SIGINT, taking
# its Xvfb, the spinners and the program with it. Exits 1 when a screen did
# not come, the battle did not run its three minutes or a target was missed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
work=$(mktemp -d /tmp/hb_real_battle.XXXXXX)
. bench/real_window_common.sh

spinners=${HB_SPINNERS:-6}
deploy_seconds=${HB_DEPLOY_SECONDS:-5}
"$build/demodata" "$work/data" >/dev/null
rm -f "$work"/data/models/world/*.cov
log="$work/ticks.log"
export HALBRINTH_TICK_LOG="$log"

fail() {
  echo "$1" >&2
  shot "$work/last.miff"
  convert "$work/last.miff" /tmp/hb_real_battle_last.png 2>/dev/null &&
    echo "the screen at the end: /tmp/hb_real_battle_last.png" >&2
  exit 1
}
# The newest line of the per-turn log: epoch ms, phase, game ms, ...
last_turn() { tail -n 1 "$log" 2>/dev/null | grep -v '^#' || true; }
phase_now() { last_turn | awk '{print $2}'; }
# Waits up to $2 s for the turn engine's phase $1.
wait_phase() {
  local until=$(($(now_ms) + $2 * 1000))
  while [ "$(phase_now)" != "$1" ]; do
    game_running
    [ "$(now_ms)" -lt "$until" ] || fail "phase $1 did not come within $2 s (now: $(phase_now))"
    sleep 0.05
  done
}
click() { xdotool mousemove "$1" "$2" click 1; }
# Waits up to $4 s for the screen's pixel ($1, $2) to show the colour "$3" (r,g b
# within 12 each): the screen that is clicked next is up and faded in.
wait_colour() {
  local until=$(($(now_ms) + $4 * 1000)) seen
  while :; do
    game_running
    seen=$(import -window root -crop "1x1+$1+$2" txt:- 2>/dev/null | tail -n 1 | sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p')
    awk -v s="$seen" -v w="$3" 'BEGIN { n = split(s, a, " "); split(w, b, ",")
      if (n < 3) exit 1
      for (i = 1; i <= 3; i++) { d = a[i] - b[i]; if (d > 12 || d < -12) exit 1 } }' && return 0
    [ "$(now_ms)" -lt "$until" ] || fail "$5 did not come within $4 s"
    sleep 0.1
  done
}

start_spinners "$spinners"
start_xvfb
start_game_skipping_intro
# The main menu's PLAY (its red button), the battle in the scenario list, the
# task force (TASK FORCE), its START (the green button).
wait_colour 173 232 82,16,16 30 "the main menu"
kill "$focuser_pid" 2>/dev/null || true
xdotool keyup space
click 173 232
wait_colour 700 300 214,198,156 20 "the scenario selection"
sleep 0.5
click 580 148
sleep 0.5
click 948 697
wait_colour 922 697 66,148,57 20 "the task force screen"
sleep 0.5
game_running
mkdir "$work/shots"
start_click=$(now_ms)
click 948 697

# Pictures of the screen until the deployment has shown for a while.
n=0 deploy_seen=""
while :; do
  t=$(($(now_ms) - start_click))
  [ "$t" -lt 60000 ] || fail "no deployment within 60 s of START"
  game_running
  shot "$work/shots/$(printf %04d $n)_$t.miff"
  n=$((n + 1))
  if [ "$(phase_now)" = 3 ]; then
    [ -n "$deploy_seen" ] || deploy_seen=$t
    [ "$t" -lt $((deploy_seen + deploy_seconds * 1000)) ] || break
  fi
done
grep -q 'Bocage.wld' "$work/game.log" || fail "the battle started is not Hedgerows (no Bocage.wld in the program's output)"
shot "$work/deployment.miff"
convert "$work/deployment.miff" -crop 1024x40+0+728 +repage "$work/hud.png"
first_phase_ms=$(awk -v s="$start_click" '!/^#/ && $2 == 3 {print $1 - s; exit}' "$log")

# The HUD's START ends the deployment; then the first three game minutes.
end_click=$(now_ms)
click 815 750
wait_phase 4 60
battle_ms=$(($(now_ms) - end_click))
until=$(($(now_ms) + 400000))
while :; do
  game_running
  [ "$(now_ms)" -lt "$until" ] || break
  awk '!/^#/ && $2 == 4 {g = $3} END {exit !(g >= 180000)}' "$log" && break
  sleep 0.5
done
load=$(cut -d' ' -f1-3 /proc/loadavg)
shot "$work/battle.miff"
[ -n "${HB_BENCH_PNG_DIR:-}" ] && convert "$work/battle.miff" "$HB_BENCH_PNG_DIR/real_battle_minute.png"
# Read once the minute is over, so that the deployment lasts as the player
# makes it. The deployment screen is on once the HUD's bottom row is; the screen moves
# when a picture differs from the one before.
screen_ms="" prev="" most_still=0 last_change=0
for f in "$work"/shots/*.miff; do
  t=${f##*_}
  t=${t%.miff}
  convert "$f" "$work/shot.png" 2>/dev/null || continue
  if [ -z "$screen_ms" ]; then
    if [ -n "$prev" ]; then
      d=$(compare -metric AE -fuzz 2% "$work/shot.png" "$prev" null: 2>&1 || true)
      if [ "${d%% *}" != 0 ]; then
        [ $((t - last_change)) -le "$most_still" ] || most_still=$((t - last_change))
        last_change=$t
      fi
    fi
    cp "$work/shot.png" "$work/prev.png"
    prev="$work/prev.png"
    convert "$work/shot.png" -crop 1024x40+0+728 +repage "$work/shot_hud.png"
    d=$(compare -metric AE -fuzz 3% "$work/shot_hud.png" "$work/hud.png" null: 2>&1 || true)
    [ "${d%% *}" -lt 400 ] 2>/dev/null && screen_ms=$t
  fi
done
[ -n "$screen_ms" ] || fail "the deployment screen was not found in the pictures"
[ -n "${HB_BENCH_PNG_DIR:-}" ] && convert "$work/deployment.miff" "$HB_BENCH_PNG_DIR/real_battle_deployment.png"


workers=$(sed -n 's/.*load_or_build() - \([0-9]*\) worker threads fill the map in.*/\1/p' "$work/game.log" | tail -n 1)
echo "Hedgerows, the 576 world from no .cov, the player's side left where it stands; $spinners processes spinning, LP_NUM_THREADS=$LP_NUM_THREADS, load $load"
echo "cover worker threads the program ran: ${workers:-unknown} ($(nproc) cores)"
echo "START to the deployment phase: $first_phase_ms ms; to the deployment screen on the screen: $screen_ms ms; the screen stood still for at most $most_still ms in between ($n pictures)"
missed=0
target() { # $1: met (0/1), $2: the line
  if [ "$1" = 1 ]; then echo "target met: $2"; else echo "TARGET MISSED: $2"; missed=1; fi
}
target "$([ "$screen_ms" -le 10000 ] && echo 1)" "START to the deployment screen $screen_ms ms (at most 10000)"
target "$([ "$most_still" -le 1000 ] && echo 1)" "the screen still for at most $most_still ms on the way (at most 1000)"
# The first battle turn: the first of the battle phase whose game clock has moved.
first_turn_ms=$(awk -v click="$end_click" '!/^#/ && $2 == 4 && $3 > 0 {print $1 - click; exit}' "$log")
echo "HUD START to the battle phase: $battle_ms ms; to the first battle turn: ${first_turn_ms:-none} ms"
target "$([ -n "$first_turn_ms" ] && [ "$first_turn_ms" -le 2500 ] && echo 1)" "HUD START to the first battle turn ${first_turn_ms:-none} ms (at most 2500)"
minutes=$(awk -v click="$end_click" '
  /^#/ || $2 != 4 { next }
  {
    if (!n) { w0 = $1; g0 = $3 }
    n++
    lag = ($1 - w0) - ($3 - g0)
    if (lag > most_lag) most_lag = lag
    if ($4 > most_cpu) { most_cpu = $4; most_cpu_at = $3 }
    if ($5 > most_wall) most_wall = $5
    over_cpu += $4 > 50000
    over_wall += $5 > 250000
    pic += $6; pic_wall += $7
    if ($7 > most_pic) most_pic = $7
    g = $3 - g0
    last = $1
    if (g >= 180000) exit
  }
  END {
    if (!n) { print "the battle ran no turn"; exit 1 }
    printf "first three game minutes: %d turns; wall time to game %.1f s from its first turn %.1f s (the clock at most %.2f s behind it), from the HUD START click %.1f s\n",
      n, g / 1000, (last - w0) / 1000, most_lag / 1000, (last - click) / 1000
    printf "turns (the tick and the turn engine, main thread): worst %.1f ms CPU (at game %.1f s), %.1f ms wall; over 50 ms CPU: %d, over 250 ms wall: %d\n",
      most_cpu / 1000, most_cpu_at / 1000, most_wall / 1000, over_cpu, over_wall
    printf "pictures: mean %.1f ms CPU, %.1f ms wall, worst %.1f ms wall\n", pic / n / 1000, pic_wall / n / 1000, most_pic / 1000
    printf "FIGURES %d %d %.0f\n", over_cpu, over_wall, last - w0
    if (g < 180000) { printf "the battle ran %.1f game s, not three minutes\n", g / 1000; exit 1 }
  }' "$log") || { echo "$minutes" | grep -v '^FIGURES'; fail "the battle did not run its three minutes"; }
echo "$minutes" | grep -v '^FIGURES'
# Why the clock fell behind: the turns held for their cover (each held pass is
# a turn of game time lost), by what they waited for, and the cover turns
# computed on reading it (what no forecast listed), by reason; from the
# program's debug output, deployment (game 0) and the three minutes.
awk '
  /battle_cover_ready_for_turn\(\) - game/ {
    match($0, /game [0-9]+ ms/); g = substr($0, RSTART + 5, RLENGTH - 8) + 0
    if (g > 180000) next
    match($0, /waited [0-9]+ passes, [0-9]+ ms, for /); split(substr($0, RSTART, RLENGTH), w, " ")
    what = substr($0, RSTART + RLENGTH); sub(/ \([0-9]+ reads missing\)$/, "", what)
    if (g == 0) what = what " (deployment and START)"
    waits[what]++; passes[what] += w[2]; wall[what] += w[4]
  }
  /note_cover_reads\(\) - game/ {
    match($0, /game [0-9]+ ms/); g = substr($0, RSTART + 5, RLENGTH - 8) + 0
    if (g > 180000) next
    match($0, /[0-9]+ reads computed in the turn: /); split(substr($0, RSTART, RLENGTH), r, " ")
    why = substr($0, RSTART + RLENGTH)
    turns[why]++; reads[why] += r[1]
  }
  END {
    for (k in waits) printf "turns held for cover: %s: %d waits, %d passes, %d ms\n", k, waits[k], passes[k], wall[k]
    for (k in turns) printf "cover computed in turns: %s: %d reads in %d turns\n", k, reads[k], turns[k]
  }' "$work/game.log" | sort
read -r over_cpu over_wall minutes_wall < <(echo "$minutes" | sed -n 's/^FIGURES //p')
target "$([ "$over_cpu" = 0 ] && [ "$over_wall" = 0 ] && echo 1)" "turns over 50 ms CPU: $over_cpu, over 250 ms wall: $over_wall (none of either)"
target "$([ "$minutes_wall" -le 185000 ] && echo 1)" "game 180 s in $minutes_wall ms of wall time from the first battle turn (at most 185000)"
[ "$missed" = 0 ] || exit 1
