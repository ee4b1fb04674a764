#!/bin/sh
# Runs a libFuzzer program on its committed seeds with a fresh, empty work
# corpus, the folder that receives the new inputs of this run only.
#   run-fuzzer.sh <work folder> <program> <seeds folder> [libFuzzer options...]
set -e
work="$1" program="$2" seeds="$3"
shift 3
rm -rf "$work"
mkdir -p "$work"
exec "$program" "$@" "$work" "$seeds"
