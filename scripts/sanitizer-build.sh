# Builds the plug-in's shared code and chosen targets with clang and sanitizers, in a build
# folder of its own; sourced, not run. Needs scripts/env.sh sourced and $root set.
#
#   sanitizer_build <configure preset: asan or tsan> <build dir> <target>...
#
# The presets (CMakePresets.json) are lean on purpose: -O1 with line tables only, no benchmarks,
# the tests' stand-in page instead of the page's npm build (the editor's page plays no part in
# these tests), and ccache.
sanitizer_build() {
  local preset=$1 dir=$2
  shift 2
  export CCACHE_BASEDIR=/
  mkdir -p "$dir"
  cmake -S "$root" --preset "$preset" -B "$dir" -DJUCE_DIR="$JUCE_DIR" >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log"; return 1; }
  ninja -C "$dir" -j"${SANITIZER_JOBS:-2}" "$@"
}
