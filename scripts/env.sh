# Shared paths for the project's scripts; sourced, not run.
# The JUCE tree and other fetched things live in a cache outside the repository.
MARVOKIN_CACHE=${MARVOKIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/marvokin}
JUCE_VERSION=8.0.6
JUCE_DIR=${JUCE_DIR:-$MARVOKIN_CACHE/juce-$JUCE_VERSION}
BUILD_DIR=${BUILD_DIR:-$root/build}
export MARVOKIN_CACHE JUCE_VERSION JUCE_DIR BUILD_DIR
