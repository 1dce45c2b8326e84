#!/usr/bin/env bash
# `make run` builds the wizard and what it links, never the tests or the benchmarks, then
# starts the wizard it built. Checked on the build plan of the configured tree: the build
# command `make run` would run, with its targets, asked of ninja for every command it implies.
set -u
root=$1 build=$2 ninja=$3
# The plan is read from ninja; a tree made by another generator, or no make, cannot be asked.
case "$(basename "$ninja")" in
  ninja | ninja-build) ;;
  *) echo "skipped: the build tree is not a Ninja tree ($ninja)"; exit 77 ;;
esac
command -v make >/dev/null || { echo "skipped: make is not installed"; exit 77; }
plan=$(make -s -C "$root" -n run BUILD="$build" 2>&1) || { echo "make -n run failed:"; echo "$plan"; exit 1; }
line=$(grep -E '^cmake --build ' <<<"$plan" | head -n 1)
[ -n "$line" ] || { echo "make run builds nothing:"; echo "$plan"; exit 1; }
tail -n 1 <<<"$plan" | grep -qE "^$build/app/ferrylift( |$)" || { echo "make run does not start the wizard last:"; echo "$plan"; exit 1; }
read -r -a words <<<"$line"
targets=()
for ((i = 0; i < ${#words[@]}; ++i)); do
  [ "${words[i]}" = "--target" ] && targets+=("${words[i + 1]}")
done
[ ${#targets[@]} -gt 0 ] || targets=(all)
commands=$("$ninja" -C "$build" -t commands "${targets[@]}") || { echo "ninja cannot plan ${targets[*]}"; exit 1; }
grep -qE -- '-o app/ferrylift( |$)' <<<"$commands" || { echo "the plan of ${targets[*]} does not link the wizard"; exit 1; }
if extra=$(grep -E -- '-o (tests|bench|fuzz)/' <<<"$commands" | head -n 3) && [ -n "$extra" ]; then
  echo "make run builds more than the wizard (${targets[*]}):"; echo "$extra"; exit 1
fi
echo "ok"
