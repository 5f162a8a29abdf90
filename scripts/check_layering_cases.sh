#!/usr/bin/env bash
# Runs the layering check over small trees, each with one include line, and
# fails when the check lets a broken arrow through or refuses a sound one:
# every include form (<...>, "...", a relative "../") counts by the file it
# reaches.
set -uo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check_layering.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The files every tree holds.
base=(src/sim/a.cpp src/sim/b.h src/sim/view/local.h src/view/trees.h src/view/a.cpp
  src/platform/kit/draw/render.h src/platform/kit/model.cpp src/platform/gfx/types.h
  src/platform/gfx/device.h src/platform/audio/sound.h src/platform/input/keys.h
  src/platform/video/movie.h src/platform/sys/file.cpp src/platform/sys/window/window.h
  src/ui/a.cpp src/battle_ui/screen.h src/Net/class_registration.h src/Net/class_registration.cpp
  src/Net/replay.cpp src/app/app_main.cpp src/app/app_main.h src/scenario/a.h src/scenario/a.cpp
  tools/demodata/writer.cpp tools/demodata/art.h tools/gallery/tour.cpp)

failures=0
# expect (pass|fail), the including file, the include line.
case_of() {
  local expect=$1 file=$2 line=$3 tree out status
  tree=$(mktemp -d "$scratch/tree.XXXXXX")
  for f in "${base[@]}"; do
    mkdir -p "$tree/$(dirname "$f")"
    : >"$tree/$f"
  done
  printf '%s\n' "$line" >"$tree/$file"
  out=$(bash "$check" "$tree" 2>&1)
  status=$?
  if { [ "$expect" = pass ] && [ $status -ne 0 ]; } || { [ "$expect" = fail ] && [ $status -eq 0 ]; }; then
    echo "layering cases: $file with '$line' should $expect: $out"
    failures=$((failures + 1))
  fi
}

# The simulation reaching the view or the kit's drawing, in every form.
case_of fail src/sim/a.cpp '#include "view/trees.h"'
case_of fail src/sim/a.cpp '#include <view/trees.h>'
case_of fail src/sim/a.cpp '  #  include   <view/trees.h>'
case_of fail src/sim/a.cpp '#include "../view/trees.h"'
case_of fail src/sim/a.cpp '#include "./../view/trees.h"'
case_of fail src/scenario/a.h '#include "../../src/view/trees.h"'
case_of fail src/sim/a.cpp '#include <platform/kit/draw/render.h>'
case_of fail src/sim/a.cpp '#include "../platform/kit/draw/render.h"'
case_of fail src/sim/a.cpp '#include "platform/sys/window/window.h"'
case_of fail src/sim/a.cpp '#include <platform/audio/sound.h>'
case_of fail src/sim/a.cpp '#include <ui/../battle_ui/screen.h>'
# The kit's model side and the plain sys reaching the device, sound, input, video or drawing.
case_of fail src/platform/kit/model.cpp '#include "platform/gfx/device.h"'
case_of fail src/platform/kit/model.cpp '#include <platform/audio/sound.h>'
case_of fail src/platform/kit/model.cpp '#include "../input/keys.h"'
case_of fail src/platform/kit/model.cpp '#include "platform/video/movie.h"'
case_of fail src/platform/kit/model.cpp '#include "draw/render.h"'
case_of fail src/platform/sys/file.cpp '#include "platform/gfx/types.h"'
case_of fail src/platform/sys/file.cpp '#include "window/window.h"'
# The interface reaching the battle's screens or the composition root.
case_of fail src/ui/a.cpp '#include "battle_ui/screen.h"'
case_of fail src/ui/a.cpp '#include <app/app_main.h>'
case_of fail src/ui/a.cpp '#include "../app/app_main.h"'
# A header out of the simulation's reading order.
case_of fail src/scenario/a.h '#include <sim/b.h>'
# The tools: the game never includes them, the demo data writers keep the simulation's rules.
case_of fail src/sim/a.cpp '#include "demodata/art.h"'
case_of fail src/sim/a.cpp '#include "../../tools/demodata/art.h"'
case_of fail tools/demodata/writer.cpp '#include "view/trees.h"'
case_of fail tools/demodata/writer.cpp '#include <platform/kit/draw/render.h>'
case_of fail tools/demodata/writer.cpp '#include "../../src/ui/a.cpp"'
# The class registry filled from below, by a reader.
case_of fail src/Net/replay.cpp '#include "Net/class_registration.h"'
case_of fail src/scenario/a.cpp '#include <Net/class_registration.h>'
case_of fail src/sim/a.cpp '#include "../Net/class_registration.h"'
# A quoted name that reaches no file.
case_of fail src/sim/a.cpp '#include "sim/missing.h"'
case_of fail src/sim/a.cpp '#include "../../../outside.h"'

# Sound arrows.
case_of pass src/sim/a.cpp '#include <vector>'
case_of pass src/sim/a.cpp '#include <sys/stat.h>'
case_of pass src/sim/a.cpp '#include "sim/b.h"'
case_of pass src/sim/a.cpp '#include "b.h"'
case_of pass src/sim/a.cpp '#include <platform/gfx/types.h>'
# Beside the file comes first: this "view/" is the simulation's own folder.
case_of pass src/sim/a.cpp '#include "view/local.h"'
case_of pass src/scenario/a.cpp '#include "sim/b.h"'
case_of pass src/platform/kit/model.cpp '#include "platform/gfx/types.h"'
case_of pass src/view/a.cpp '#include <platform/kit/draw/render.h>'
case_of pass src/view/a.cpp '#include "../platform/audio/sound.h"'
case_of pass tools/demodata/writer.cpp '#include "art.h"'
case_of pass tools/demodata/writer.cpp '#include "sim/b.h"'
case_of pass tools/gallery/tour.cpp '#include "app/app_main.h"'
case_of pass src/app/app_main.cpp '#include "Net/class_registration.h"'
case_of pass tools/demodata/writer.cpp '#include "Net/class_registration.h"'
case_of pass src/Net/class_registration.cpp '#include "Net/class_registration.h"'

if [ $failures -ne 0 ]; then
  echo "layering cases: $failures failed"
  exit 1
fi
echo "layering cases: ok"
