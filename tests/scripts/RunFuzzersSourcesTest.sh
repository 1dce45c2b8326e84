#!/usr/bin/env bash
# scripts/run-fuzzers refuses to run while a fuzz source is built by no target, and names it.
set -u
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/fuzz/some"
mapfile -t sources < <(cd "$root" && find fuzz -name 'Fuzz*.cpp' | sort)
[ "${#sources[@]}" -ge 2 ] || { echo "expected fuzz sources under $root/fuzz"; exit 1; }

# One source left out of every target's list: the run fails before running anything.
printf '%s\n' "${sources[@]:1}" > "$work/fuzz/some/fuzz_some.sources"
if out=$("$root/scripts/run-fuzzers" "$work" 1 2>&1); then
  echo "run-fuzzers passed with ${sources[0]} in no target:"; echo "$out"; exit 1
fi
grep -qF "  ${sources[0]}" <<<"$out" || { echo "the orphan is not named:"; echo "$out"; exit 1; }

# Every source in some target (no programs built here): nothing to run, success.
printf '%s\n' "${sources[0]}" > "$work/fuzz/some/fuzz_other.sources"
out=$("$root/scripts/run-fuzzers" "$work" 1 2>&1) || { echo "run-fuzzers failed:"; echo "$out"; exit 1; }
echo "ok"
