#!/bin/sh
# Compiler launcher of the source check: runs the compile command for syntax only and leaves an
# empty object in place of the one it would have written, so that the file is checked again only
# when it or what it includes changes.
#   syntax-only.sh [--batches <folder>] <compile command...>
# With --batches, a source that is the first file of one of the folder's unity batches is not
# compiled again: nothing comes before it in its batch, so the build compiled it as alone.
batches=
if [ "$1" = "--batches" ]; then
  batches=$2
  shift 2
fi
object=
source=
previous=
for argument in "$@"; do
  [ "$previous" = "-o" ] && object=$argument
  [ "$previous" = "-c" ] && source=$argument
  previous=$argument
done
first_in_a_batch() {
  [ -n "$batches" ] && [ -n "$source" ] || return 1
  for batch in "$batches"/unity_*_c*; do
    case $batch in *.o) continue ;; esac
    [ -f "$batch" ] || continue
    first=$(sed -n 's/^#include "\(.*\)"$/\1/p' "$batch" | head -n 1)
    [ "$first" = "$source" ] && return 0
  done
  return 1
}
if ! first_in_a_batch; then
  "$@" -fsyntax-only || exit
fi
[ -z "$object" ] || : >"$object"
