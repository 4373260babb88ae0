# Runs one of the libFuzzer targets of tests/fuzz in build-asan/; sourced, not run. Needs
# scripts/env.sh and scripts/sanitizer-build.sh sourced and $root set.
#
#   run_fuzzer <name> <target> <seconds> <libFuzzer option>... -- <seed folder>...
#
# Builds build-asan/ (clang, -fsanitize=fuzzer-no-link,address,undefined) the first time. Inputs
# that reach new code go to build-asan/fuzz-corpus/<name>/; an input that makes the target crash,
# break a check, hang or allocate beyond its limit goes to build-asan/fuzz-findings/<name>/ and
# the function fails. One worker: the machine is shared.
run_fuzzer() {
  local name=$1 target=$2 seconds=$3
  shift 3
  local options=()
  while (($#)) && [[ $1 != -- ]]; do
    options+=("$1")
    shift
  done
  shift
  local dir=${ASAN_BUILD_DIR:-$root/build-asan}

  sanitizer_build asan "$dir" "$target" || return 1
  mkdir -p "$dir/fuzz-corpus/$name" "$dir/fuzz-findings/$name"
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    "$dir/tests/state/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$dir/fuzz-findings/$name/" "${options[@]}" "$dir/fuzz-corpus/$name" "$@"
}
