#!/usr/bin/env bash
# Holds the include arrows between the source folders:
# - the platform stand-ins never include a game folder;
# - util includes nothing of the game (only itself and the platform);
# - scenario, sim, sai, Net and env never include app, ui or battle_ui;
# - the simulation (scenario, sim, sai, Net, env/world) never includes the
#   view (env/view) nor the editor: it builds and runs without them;
# - no folder includes another folder's detail/ header.
set -uo pipefail
cd "$(dirname "$0")/.."

game='app|util|scenario|sim|Net|sai|env|ui|battle_ui|editor'
status=0

fail() {
  echo "layering: $1"
  status=1
}

while IFS= read -r file; do
  dir=${file#src/}
  top=${dir%%/*}
  folder=$(dirname "$dir")
  [ "$top" = "platform" ] && folder=platform/$(echo "$dir" | cut -d/ -f2)
  while IFS= read -r line; do
    inc=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"${line#*:}")
    lineno=${line%%:*}
    itop=${inc%%/*}
    where="$file:$lineno includes \"$inc\""
    case "$top" in
      platform)
        [[ "$itop" =~ ^($game)$ ]] && fail "$where: the platform never includes the game" ;;
      util)
        [[ "$itop" =~ ^($game)$ && "$itop" != util ]] && fail "$where: util includes nothing of the game" ;;
      scenario|sim|sai|Net|env)
        [[ "$itop" =~ ^(app|ui|battle_ui)$ ]] && fail "$where: the simulation never includes $itop" ;;
    esac
    case "$dir" in
      scenario/*|sim/*|sai/*|Net/*|env/world/*)
        [[ "$inc" == env/view/* || "$itop" == editor || "$inc" =~ ^platform/(gfx|audio|input|video)/ && "$inc" != platform/gfx/types.h ]] &&
          fail "$where: the simulation never includes the view" ;;
    esac
    if [[ "$inc" == */detail/* ]]; then
      owner=${inc%%/detail/*}
      [[ "$folder" == "$owner" || "$folder" == "$owner"/* ]] || fail "$where: another folder's detail header"
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
done < <(find src -name '*.h' -o -name '*.cpp' | sort)

[ $status -eq 0 ] && echo "layering: ok"
exit $status
