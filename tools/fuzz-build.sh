# Sourced by tools/*/run-fuzz: builds libFuzzer targets with clang (address and
# undefined-behaviour sanitizers). Each source is compiled once per run of a script into
# <work>/obj/, as many at a time as there are cores and through ccache when it is installed, so
# targets that share sources share their objects; targets are linked with lld when it is there.
#   fuzz_build <work> <target> <sources...> [-- <link libraries...>]
# FUZZ_CXXFLAGS holds the extra compile flags (include folders, Qt's); set it before the first call.
FUZZ_FLAGS="-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fPIC"
FUZZ_CXX=clang++
command -v ccache >/dev/null && FUZZ_CXX="ccache clang++"
fuzz_link_flags="-fsanitize=fuzzer,address,undefined"
command -v ld.lld >/dev/null && fuzz_link_flags+=" -fuse-ld=lld"
CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export CCACHE_BASEDIR FUZZ_FLAGS FUZZ_CXX FUZZ_CXXFLAGS
declare -A fuzz_objects_made=()

fuzz_build() { # work, target, sources... [-- libs...]
  local work=$1 target=$2; shift 2
  local sources=() objects=() pending=() source object
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do sources+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  if [ ${#fuzz_objects_made[@]} -eq 0 ]; then rm -rf "$work/obj"; fi
  mkdir -p "$work/obj"
  for source in "${sources[@]}"; do
    object="$work/obj/$(realpath --relative-to="$CCACHE_BASEDIR" "$source" | tr '/' '_').o"
    objects+=("$object")
    if [ -z "${fuzz_objects_made[$object]:-}" ]; then
      pending+=("$source" "$object")
      fuzz_objects_made[$object]=1
    fi
  done
  if [ ${#pending[@]} -gt 0 ]; then
    # shellcheck disable=SC2016
    printf '%s\0' "${pending[@]}" | xargs -0 -n 2 -P "$(nproc)" \
      sh -c '$FUZZ_CXX $FUZZ_FLAGS $FUZZ_CXXFLAGS -c "$1" -o "$2"' _ || return 1
  fi
  # shellcheck disable=SC2086
  clang++ $fuzz_link_flags "${objects[@]}" -o "$work/$target" "$@"
}
