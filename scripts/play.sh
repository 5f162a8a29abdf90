#!/usr/bin/env bash
# Sets up the machine, builds, writes the demo data set and starts the game.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/deps.sh

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHB_BUILD_BENCH=OFF
cmake --build build -j "$(nproc)" --target halbrinth demodata

data="$root/build/demo"
"$root/build/demodata" "$data"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running the game headless for a few seconds."
  export SDL_VIDEODRIVER=offscreen
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  export HALBRINTH_QUIT_AFTER_MS=${HALBRINTH_QUIT_AFTER_MS:-5000}
fi

cd "$data"
exec "$root/build/halbrinth" "$@"
