#!/usr/bin/env bash
# tools/sealed-home, as tools/check-install runs the README's commands in
# it, on a stand-in README in a scratch home holding the work tree and the
# temporary folder: a block that writes into the home by an absolute path,
# and goes on whether the write failed or not, fails the check, naming the
# path, whether the home is shadowed or listed, and leaves the home as it
# was where it is shadowed; another program writing into the home
# meanwhile fails only the listing.
# Exits 77 where no mount namespace can be had (the cases that need one
# skipped, said), 1 on a failure, each named.
set -euo pipefail
tools=$(realpath "$(dirname "$0")/../../tools")
scratch=$(mktemp -d)
home=$scratch/home
writer=
trap '[ -z "$writer" ] || kill "$writer" 2>/dev/null || true; rm -rf "$scratch"' EXIT
mkdir -p "$home/.cache" "$home/work" "$home/tmp"
cat >"$scratch/README.md" <<'EOF'
## Writes into the home

```sh
echo made >"$VELKA_PROBE_HOME/velka-probe" 2>/dev/null || true
```

## Writes beside another writer

The work tree and the temporary folder are written, and the block waits
until the other writer has written into the home twice (it counts its
writes outside the home).

```sh
echo made >made && echo made >"$TMPDIR/made"
seen=$(cat "$VELKA_PROBE_COUNT"); until [ "$(cat "$VELKA_PROBE_COUNT")" -ge $((seen + 2)) ]; do sleep 0.05; done
```
EOF

# Another program, writing into the home's cache again and again, and
# counting its writes outside the home.
count=$scratch/count
echo 0 >"$count"
(
  for n in $(seq 1 100000); do
    echo "$n" >"$home/.cache/velka-probe-touch"
    echo "$n" >"$count.new" && mv "$count.new" "$count"
    sleep 0.05
  done
) &
writer=$!

failed=0 skipped=
# Plays a case: how the home is checked, the stand-in block, whether it
# must pass, and what its output must then say.
case_() {
  local mode=$1 block=$2 passes=$3 says=$4 out status=0
  if [ "$mode" = seal ] && ! unshare --mount true 2>/dev/null; then
    skipped+=" '$block' read-only;"
    return
  fi
  rm -f "$home/velka-probe" "$home/work/made" "$home/tmp/made"
  out=$(cd "$home/work" && HOME=$home TMPDIR=$home/tmp VELKA_README=$scratch/README.md VELKA_HOME_CHECK=$mode \
    VELKA_PROBE_HOME=$home VELKA_PROBE_COUNT=$count timeout -s KILL 60 "$tools/sealed-home" "$tools/readme-run" "$block" 2>&1) || status=$?
  local why=
  if [ "$passes" = yes ] && [ "$status" != 0 ]; then
    why="failed, status $status"
  elif [ "$passes" = no ] && [ "$status" = 0 ]; then
    why="passed"
  elif ! grep -qF -- "$says" <<<"$out"; then
    why="did not say '$says'"
  elif [ "$mode" = seal ] && [ "$block" = "Writes into the home" ] && [ -e "$home/velka-probe" ]; then
    why="wrote into the home"
  elif [ "$passes" = yes ] && { [ ! -e "$home/work/made" ] || [ ! -e "$home/tmp/made" ]; }; then
    why="did not write its work tree and temporary folder"
  fi
  [ -z "$why" ] || {
    printf '%s\n' "$out" >&2
    echo "sealed_home_test: '$block', the home checked by '$mode', $why" >&2
    failed=1
  }
}

case_ seal "Writes into the home" no "$home/velka-probe"
case_ list "Writes into the home" no "> $home/velka-probe "
case_ seal "Writes beside another writer" yes ""
case_ list "Writes beside another writer" no "> $home/.cache/velka-probe-touch "

[ "$failed" = 0 ] || exit 1
[ -z "$skipped" ] || {
  echo "sealed_home_test: skipped, with no mount namespace here:$skipped"
  exit 77
}
