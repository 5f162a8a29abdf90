# Shared by the scripts that run the real program in an X window of its own
# (Xvfb): sourced, never run. Needs $build and $work set; sets DISPLAY,
# xvfb_pid, game_pid, focuser_pid, start (ms) and cleans them up on exit.

xvfb_pid="" game_pid="" focuser_pid="" spinner_pids=()
cleanup() {
  [ -n "$focuser_pid" ] && kill "$focuser_pid" 2>/dev/null || true
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ ${#spinner_pids[@]} -gt 0 ] && kill "${spinner_pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  if [ -n "${HB_KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

for tool in Xvfb xdotool import compare convert; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done
program="$build/halbrinth"
[ -x "$program" ] && [ -x "$build/demodata" ] || { echo "build halbrinth and demodata in $build first" >&2; exit 2; }

now_ms() { date +%s%3N; }
shot() { import -window root -depth 8 "miff:$1" 2>/dev/null || true; }

# The given number of processes spinning at normal priority: the player's
# machine doing other things.
start_spinners() {
  local i
  for ((i = 0; i < $1; i++)); do
    (while :; do :; done) &
    spinner_pids+=($!)
  done
}

# A display of our own: Xvfb takes a free number itself and says which, so two
# runs started together cannot share one.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local display_number="" i
  for i in $(seq 100); do
    display_number=$(tr -dc 0-9 <"$work/display")
    [ -n "$display_number" ] && break
    sleep 0.1
  done
  [ -n "$display_number" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$display_number"
  unset SDL_VIDEODRIVER
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
  export HALBRINTH_SETTINGS="$work/install.ini"
}

# The program started in the data set with Space held from before the start (the
# logo screens skipped). Xvfb has no window manager to give the new window the
# focus as a desktop would: it is given it as soon as it appears, by a loop of
# its own, so that it waits on no picture of the screen (one takes a few hundred
# ms on a busy machine). $work/focused gets the ms from the start to the focus.
start_game_skipping_intro() {
  xdotool mousemove 512 384 keydown space
  start=$(now_ms)
  (cd "$work/data" && exec "$program") >"$work/game.log" 2>&1 &
  game_pid=$!
  (
    for _ in $(seq 1000); do
      id=$(xdotool search --onlyvisible --name '^Halbrinth$' 2>/dev/null | head -1) || id=""
      if [ -n "$id" ] && xdotool windowfocus "$id" 2>/dev/null && xdotool keydown space; then
        echo $(($(now_ms) - start)) >"$work/focused"
        exit 0
      fi
      sleep 0.01
    done
  ) &
  focuser_pid=$!
}

game_running() {
  kill -0 "$game_pid" 2>/dev/null || { echo "the program ended early:" >&2; cat "$work/game.log" >&2; exit 1; }
}
