#!/usr/bin/env bash
# Every tracked C++ source must already be as .clang-format lays it out.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "format: ok"
