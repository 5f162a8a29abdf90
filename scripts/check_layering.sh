#!/usr/bin/env bash
# Holds the include arrows between the source folders:
# - the platform stand-ins never include a game folder;
# - util includes nothing of the game (only itself and the platform);
# - scenario, sim, sai, Net, env and view never include app, ui or battle_ui,
#   and ui never includes battle_ui or app;
# - the simulation (scenario, sim, sai, Net, env/world) never includes the
#   view (src/view) nor the editor: it builds and runs without them; nor
#   does it or util include the kit's drawing (platform/kit/draw) or the
#   window (platform/sys/window), and neither does the platform's model and
#   plain side (platform/kit, platform/sys outside those folders);
# - the kit's model side never includes the drawing device, sound, input or
#   video (platform/gfx/types.h, plain types, aside), and the plain sys, the
#   bottom of the platform, includes no other platform library;
# - the simulation's headers follow its reading order: env/world, scenario,
#   sim, sai, Net. A header includes only headers of its own folder or of an
#   earlier one (its .cpp files may include what they use);
# - no folder includes another folder's detail/ header;
# - the game (src) never includes the tools; the demo data writers
#   (tools/demodata) stand on the simulation and keep its rules;
# - the class registry is filled once from above: only the composition root
#   (app) and the tools include Net/class_registration.h, never a reader of
#   the game's files or messages.
# Every include is judged by the file it reaches, whatever its form: "..."
# is looked up beside the including file first, then like <...> under src/
# and tools/ (the include folders); a "..." that reaches no file fails, a
# <...> that reaches none is a system header.
# One grep reads every include line; one awk pass judges them all.
#   scripts/check_layering.sh [tree]    (the repository's own by default)
set -uo pipefail
cd "${1:-$(dirname "$0")/..}" || exit 1

{
  find src tools -type f | LC_ALL=C sort
  echo "--"
  grep -rn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' src tools --include='*.h' --include='*.cpp' |
    LC_ALL=C sort -t: -k1,1 -k2,2n || true
} |
  awk '
    BEGIN { game = "^(app|util|scenario|sim|Net|sai|env|view|ui|battle_ui|editor)$"; status = 0; listing = 1 }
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
    # The path with "." and ".." taken out; "" when it leads above its start.
    function normal(path,   n, i, parts, out, k, j, r) {
      n = split(path, parts, "/"); k = 0
      for (i = 1; i <= n; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") { if (k == 0) return ""; k--; continue }
        out[++k] = parts[i]
      }
      r = ""
      for (j = 1; j <= k; j++) r = r (j > 1 ? "/" : "") out[j]
      return r
    }
    # The file an include reaches, as the compiler looks it up; "" for none.
    function resolve(file, name, quoted,   here, p) {
      if (quoted) {
        here = file; sub(/\/[^\/]*$/, "", here)
        p = normal(here "/" name); if (p in files) return p
      }
      p = normal("src/" name); if (p in files) return p
      p = normal("tools/" name); if (p in files) return p
      return ""
    }
    listing && $0 == "--" { listing = 0; next }
    listing { files[$0] = 1; next }
    {
      # file:line:text (a path holds no colon here)
      file = $0; sub(/:.*/, "", file)
      rest = substr($0, length(file) + 2)
      lineno = rest; sub(/:.*/, "", lineno)
      text = substr(rest, length(lineno) + 2)
      name = text; sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*/, "", name)
      quoted = substr(name, 1, 1) == "\""
      name = substr(name, 2); sub(quoted ? "\".*" : ">.*", "", name)
      where = file ":" lineno " includes " (quoted ? "\"" name "\"" : "<" name ">")

      target = resolve(file, name, quoted)
      if (target == "") {
        if (quoted) fail(where ": no file of src/ or tools/ by that name")
        next
      }
      # The includer and what it reaches, both as written from src/ ("tools/..." for the tools).
      dir = file; sub(/^src\//, "", dir)
      inc = target; sub(/^src\//, "", inc)
      if (inc != name) where = where " (" target ")"

      top = dir; sub(/\/.*/, "", top)
      folder = dir; if (!sub(/\/[^\/]*$/, "", folder)) folder = "."
      # The folder of a platform library; a subfolder holding a library of its own
      # (kit/draw, sys/window) is a folder of its own.
      if (top == "platform") {
        n = split(dir, parts, "/"); folder = "platform/" parts[2]
        if (n >= 4 && parts[3] != "detail") folder = folder "/" parts[3]
      }
      itop = inc; sub(/\/.*/, "", itop)
      # The demo data writers stand on the simulation.
      simside = dir ~ /^(scenario|sim|sai|Net|env\/world|tools\/demodata)\//

      if (top != "tools" && itop == "tools") fail(where ": the game never includes the tools")
      if (top == "platform" && itop ~ game) fail(where ": the platform never includes the game")
      if (top == "util" && itop ~ game && itop != "util") fail(where ": util includes nothing of the game")
      if (top ~ /^(scenario|sim|sai|Net|env|view)$/ && itop ~ /^(app|ui|battle_ui)$/)
        fail(where ": " top " never includes " itop)
      if (top == "ui" && itop ~ /^(app|battle_ui)$/) fail(where ": ui never includes " itop)
      if (simside && (itop ~ /^(view|editor|ui|battle_ui|app)$/ ||
                      (inc ~ /^platform\/(gfx|audio|input|video)\// && inc != "platform/gfx/types.h")))
        fail(where ": the simulation never includes the view")
      if ((simside || top == "util" || folder == "platform/kit" || folder == "platform/sys") &&
          inc ~ /^platform\/(kit\/draw|sys\/window)\//)
        fail(where ": the simulation and the model side never include the kit'"'"'s drawing or the window")
      if (folder == "platform/kit" && inc ~ /^platform\/(gfx|audio|input|video)\// && inc != "platform/gfx/types.h")
        fail(where ": the kit'"'"'s model side never includes the device, sound, input or video")
      if (folder == "platform/sys" && inc ~ /^platform\// && inc !~ /^platform\/sys\// )
        fail(where ": the plain sys includes no other platform library")
      if (file ~ /\.h$/ && top != "tools" && simrank(dir) >= 0 && simrank(inc) > simrank(dir))
        fail(where ": a header includes only its own or earlier simulation folders (env/world, scenario, sim, sai, Net)")
      if (inc == "Net/class_registration.h" && top != "app" && top != "tools" && dir != "Net/class_registration.cpp")
        fail(where ": the class registry is filled from the program'"'"'s start, the tools and the test programs only")
      if (inc ~ /\/detail\//) {
        owner = inc; sub(/\/detail\/.*/, "", owner)
        if (folder != owner && index(folder, owner "/") != 1) fail(where ": another folder'"'"'s detail header")
      }
    }
    END {
      if (status == 0) print "layering: ok"
      exit status
    }'
