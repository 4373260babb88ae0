# Builds the plug-in's shared code and chosen targets with clang and sanitizers, in a build
# folder of its own; sourced, not run. Needs scripts/env.sh sourced and $root set.
#
#   sanitizer_build <build dir> <-fsanitize=... flags> <target>...
#
# Lean on purpose: -O1 with line tables only, no benchmarks, the tests' stand-in page instead of
# the page's npm build (the editor's page plays no part in these tests), and ccache.
sanitizer_build() {
  local dir=$1 sanitize=$2
  shift 2
  export CCACHE_BASEDIR=/
  local flags="$sanitize -fno-sanitize-recover=all -fno-omit-frame-pointer -gline-tables-only"
  mkdir -p "$dir"
  cmake -S "$root" -B "$dir" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" \
    -DMARVOKIN_BUILD_BENCHMARKS=OFF -DMARVOKIN_FUZZ=ON \
    -DMARVOKIN_PAGE_DIR="$root/tests/data/standin-page" \
    -DJUCE_DIR="$JUCE_DIR" >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; return 1; }
  ninja -C "$dir" -j"${SANITIZER_JOBS:-2}" "$@"
}
