# Sourced by test.sh and fuzz.sh: how the sanitizer builds are configured, in
# one place, so that both scripts configure build-asan alike and neither
# undoes the other's build.
#   configure_sanitizer_build <folder> <cmake options...>
#   configure_asan_build      (build-asan: address and undefined-behaviour
#                              sanitizers, and with clang the fuzz targets)

# The sanitizer builds use clang, which compiles them in about half GCC's time;
# a folder configured with another compiler is set up again.
sanitizer_compiler=()
if command -v clang++ >/dev/null; then
  sanitizer_compiler=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)
fi
configure_sanitizer_build() {
  local dir=$1
  shift
  if [ ${#sanitizer_compiler[@]} -gt 0 ] && [ -f "$dir/CMakeCache.txt" ] &&
    ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
  cmake -S . -B "$dir" -G Ninja "${sanitizer_compiler[@]}" -DHB_BUILD_BENCH=OFF -DHB_WERROR="${werror:-OFF}" "$@"
}
# Line tables are all a sanitizer report needs; full debug sections would make
# this the largest build by far. At -O1 the suite runs several times faster than
# unoptimised and the sanitizers still see every access. With clang the same
# build is instrumented for coverage and links the libFuzzer targets too, so
# the game is compiled once for the sanitizer suite and the fuzzing.
configure_asan_build() {
  local fuzz=OFF
  [ ${#sanitizer_compiler[@]} -gt 0 ] && fuzz=ON
  configure_sanitizer_build build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG='-g1 -O1' \
    -DCMAKE_C_FLAGS_DEBUG='-g1 -O1' -DHB_SANITIZE=ON -DHB_FUZZ=$fuzz
}
