#!/bin/sh
# Compiler launcher of the source check: runs the compile command for syntax only and leaves an
# empty object in place of the one it would have written, so that the file is checked again only
# when it or what it includes changes.
object=
previous=
for argument in "$@"; do
  [ "$previous" = "-o" ] && object=$argument
  previous=$argument
done
"$@" -fsyntax-only || exit
[ -z "$object" ] || : >"$object"
