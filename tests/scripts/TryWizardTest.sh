#!/usr/bin/env bash
# `make try`'s set-up without a display: scripts/try-wizard runs the pinger (try_wizard_ping,
# FERRYLIFT_TRY_PROGRAM) in the wizard's place, in both modes. Every gateway entry answers
# the real ping socket inside the trial's namespace with the mode's version, the stand-alone
# gateway also on the default keys of hand-entered gateways, the demo package verifies with
# the throw-away publisher key, the simulators are stopped at the end, the restore mode's
# backup packages read back whole, and no key reaches the output, a journal or the day's log.
set -u
root=$1 build=$2 pinger=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL ($mode): $*"; failures=$((failures + 1)); }

# The desktop's xdg-open, as the trial finds it: records what it was asked to open.
mkdir "$work/desktop"
printf '#!/bin/sh\necho "$1" >>"%s/opened"\n' "$work" >"$work/desktop/xdg-open"
chmod 700 "$work/desktop/xdg-open"

for mode in upgrade restore; do
  status=0
  out=$(PATH="$work/desktop:$PATH" TMPDIR=$work FERRYLIFT_TRY_PROGRAM=$pinger \
    bash "$root/scripts/try-wizard" --built "$build" "$mode" 2>&1) || status=$?
  if [ $status -eq 77 ]; then echo "skipped: $out"; exit 77; fi
  echo "$out"
  [ $status -eq 0 ] || fail "try-wizard ended with $status"
  folder=$(sed -n 's/^try-wizard: [a-z]* trial in \([^ ]*\) (gateways.*/\1/p' <<<"$out")
  if [ -z "$folder" ] || [ ! -d "$folder" ]; then fail "no trial folder named"; continue; fi
  if [ "$mode" = upgrade ]; then version=8.90.00; else version=9.00.00; fi

  expected=(
    "entry demo-gw 10.99.0.1 up $version X86;USERAUTH;HTTPALG;FTPALG"
    "entry demo-master 10.99.0.2 up $version X86;USERAUTH;HTTPALG;FTPALG"
    "entry demo-slave 10.99.0.3 up $version X86;USERAUTH;HTTPALG;FTPALG"
    "default-keys demo-gw same"
    "default-keys demo-master differ"
    "default-keys demo-slave differ"
    "manual 10.99.0.1 up $version"
    "package demo-9.15.00-x86.upg 9.15.00 2 verified"
    "open https://10.99.0.1:4443 refused"
  )
  for line in "${expected[@]}"; do
    grep -qxF -- "$line" <<<"$out" || fail "missing: $line"
  done
  grep -q "stopped" <<<"$out" || fail "the end of the trial is not reported"

  # The wizard's xdg-open opens local files with the desktop's and never an address, which
  # the desktop's browser could reach outside the trial's network.
  grep -qF "try-wizard: not opening https://10.99.0.1:4443: " <<<"$out" || fail "the refused address is not explained"
  "$folder/bin/xdg-open" "$folder/gateways.txt" || fail "the stand-in xdg-open does not open a local file"
  [ "$(cat "$work/opened" 2>/dev/null)" = "$folder/gateways.txt" ] || fail "the desktop's xdg-open got: $(cat "$work/opened" 2>/dev/null)"
  rm -f "$work/opened"

  for name in demo-gw demo-master demo-slave; do
    journal=$folder/gateways/$name/journal
    [ "$(head -n 1 "$journal")" = "start 999" ] || fail "$name: the journal does not start with 'start 999'"
    [ "$(tail -n 1 "$journal")" = "exit" ] || fail "$name: the simulator was not stopped"
  done
  if [ "$mode" = restore ]; then
    for name in demo-gw demo-master demo-slave; do
      read_out=$(python3 "$root/tests/link/fpkg.py" read "$folder/datasource/backup/$name/$name.pkg") ||
        fail "$name: the backup package does not read"
      grep -q "checksum ok" <<<"$read_out" || fail "$name: the backup package's checksum"
      grep -q " fwcore.cfg " <<<"$read_out" || fail "$name: the backup package lacks fwcore.cfg"
    done
  fi

  # Secrets: files 0600 in folders 0700, and no key anywhere it could be read.
  bad=$(find "$folder/keys" "$folder/registry" "$folder/datasource" \( -type f ! -perm 600 \) -o \( -type d ! -perm 700 \))
  [ -z "$bad" ] || fail "not private: $bad"
  day=$(find "$folder/data" -name '*.log' | head -n 1)
  [ -n "$day" ] || fail "no day's log"
  secrets=$(awk '{ print $2, $3 }' "$folder"/keys/*.keys)
  secrets+=" $(sed -n 's/^"PasswordEncodingKey"="\(.*\)"\r*$/\1/p' "$folder/registry/HKCU.reg")"
  for secret in $secrets; do
    [ ${#secret} -ge 16 ] || fail "a key file holds a short key"
    ! grep -qiF -- "$secret" <<<"$out" || fail "a key is printed"
    ! grep -qiF -- "$secret" "$folder"/gateways/*/journal ${day:+"$day"} || fail "a key is in a journal or the day's log"
  done
done
[ $failures -eq 0 ] && echo "ok"
[ $failures -eq 0 ]
