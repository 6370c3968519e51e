# Compiles through ccache, its cache in the user's cache folder: a fresh clone
# on a machine that built before (CI's) compiles only what changed. Paths
# below the clone are rewritten relative to the build folder and the build
# folder is left out of each entry's key, so two clones share entries.
COMPILER_CACHE_PACKAGES=(ccache)

use_compiler_cache() {
    command -v ccache >/dev/null || return 0
    export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}
    export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
    # Taken by CMake as the launcher of a build folder configured for the first time.
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
    ccache --max-size=8G >/dev/null
    ccache --zero-stats >/dev/null
}

# One line: how many compilations the cache answered.
compiler_cache_summary() {
    command -v ccache >/dev/null || return 0
    ccache --print-stats 2>/dev/null | awk -F'\t' '
        $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
        $1 == "cache_miss" { misses += $2 }
        END { printf "compiler cache: %d of %d compilations answered from the cache\n", hits, hits + misses }'
}
