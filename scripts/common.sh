# The build settings that scripts/run and scripts/test share, sourced by both from the top of
# the tree: the compiler cache, one configure line, and the targets the run command builds, so
# the tests build the program exactly as the run command does.
# STREVIX_UNITY=0 builds file by file (docs/building.md).

# One compiler cache for every clone of the tree: paths are taken relative to the top.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}

# What scripts/run builds: the program and the game-capture agent that tools/game/strevix-game
# preloads into a game.
run_targets=(strevix ludocap)

# configure <dir> [extra cmake arguments...]
configure() {
  local dir=$1 unity=ON
  shift
  [ "${STREVIX_UNITY:-1}" = 0 ] && unity=OFF
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTREVIX_UNITY=$unity "$@" >/dev/null
}
