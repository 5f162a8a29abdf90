#!/usr/bin/env bash
# Holds the include arrows between the source folders:
# - the platform stand-ins never include a game folder;
# - util includes nothing of the game (only itself and the platform);
# - scenario, sim, sai, Net, env and view never include app, ui or battle_ui;
# - the simulation (scenario, sim, sai, Net, env/world) never includes the
#   view (src/view) nor the editor: it builds and runs without them; nor
#   does it or util include the kit's drawing (platform/kit/draw) or the
#   window (platform/sys/window), and neither does the platform's model and
#   plain side (platform/kit, platform/sys outside those folders);
# - the simulation's headers follow its reading order: env/world, scenario,
#   sim, sai, Net. A header includes only headers of its own folder or of an
#   earlier one (its .cpp files may include what they use);
# - no folder includes another folder's detail/ header.
# One grep reads every include line; one awk pass judges them all.
set -uo pipefail
cd "$(dirname "$0")/.."

grep -rn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' src --include='*.h' --include='*.cpp' |
  LC_ALL=C sort -t: -k1,1 -k2,2n |
  awk '
    BEGIN { game = "^(app|util|scenario|sim|Net|sai|env|view|ui|battle_ui|editor)$"; status = 0 }
    function fail(msg) { print "layering: " msg; status = 1 }
    # Place in the reading order of the simulation, -1 outside it.
    function simrank(path,   t) {
      if (path ~ /^env\/world\//) return 0
      t = path; sub(/\/.*/, "", t)
      if (t == "scenario") return 1
      if (t == "sim") return 2
      if (t == "sai") return 3
      if (t == "Net") return 4
      return -1
    }
    {
      # file:line:text (a path holds no colon here)
      file = $0; sub(/:.*/, "", file)
      rest = substr($0, length(file) + 2)
      lineno = rest; sub(/:.*/, "", lineno)
      text = substr(rest, length(lineno) + 2)
      inc = text; sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*"/, "", inc); sub(/".*/, "", inc)

      dir = substr(file, 5)
      top = dir; sub(/\/.*/, "", top)
      folder = dir; if (!sub(/\/[^\/]*$/, "", folder)) folder = "."
      # The folder of a platform library; a subfolder holding a library of its own
      # (kit/draw, sys/window) is a folder of its own.
      if (top == "platform") {
        n = split(dir, parts, "/"); folder = "platform/" parts[2]
        if (n >= 4 && parts[3] != "detail") folder = folder "/" parts[3]
      }
      itop = inc; sub(/\/.*/, "", itop)
      where = file ":" lineno " includes \"" inc "\""

      if (top == "platform" && itop ~ game) fail(where ": the platform never includes the game")
      if (top == "util" && itop ~ game && itop != "util") fail(where ": util includes nothing of the game")
      if (top ~ /^(scenario|sim|sai|Net|env|view)$/ && itop ~ /^(app|ui|battle_ui)$/)
        fail(where ": " top " never includes " itop)
      if (dir ~ /^(scenario|sim|sai|Net|env\/world)\//) {
        if (itop == "view" || itop == "editor" ||
            (inc ~ /^platform\/(gfx|audio|input|video)\// && inc != "platform/gfx/types.h"))
          fail(where ": the simulation never includes the view")
      }
      if ((dir ~ /^(scenario|sim|sai|Net|env\/world|util)\// || folder == "platform/kit" || folder == "platform/sys") &&
          inc ~ /^platform\/(kit\/draw|sys\/window)\//)
        fail(where ": the simulation and the model side never include the kit'"'"'s drawing or the window")
      if (file ~ /\.h$/ && simrank(dir) >= 0 && simrank(inc) > simrank(dir))
        fail(where ": a header includes only its own or earlier simulation folders (env/world, scenario, sim, sai, Net)")
      if (inc ~ /\/detail\//) {
        owner = inc; sub(/\/detail\/.*/, "", owner)
        if (folder != owner && index(folder, owner "/") != 1) fail(where ": another folder'"'"'s detail header")
      }
    }
    END {
      if (status == 0) print "layering: ok"
      exit status
    }'
