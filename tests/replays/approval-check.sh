#!/bin/sh
# A golden replay that differs from its trace: the check fails, shows the
# changed line as a diff, and leaves NAME.trace.received holding exactly what
# the session does (here: the committed trace, since only the copy was
# changed); renaming it over the trace approves it, and the check then passes
# and leaves nothing behind. A long run of changed lines shows both sides,
# what the trace says and what the session does now; rewriting every trace
# (--write, the target golden_traces) leaves no received trace behind.
#   approval-check.sh <replay_traces> <repository>
set -eu
replay="$1"
repository="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
trap 'exit 143' INT TERM HUP   # a stopped test removes its folder too
mkdir -p "$work/tests/replays"
for media in images sounds music; do
    ln -s "$repository/$media" "$work/$media"
done
cp "$repository/tests/replays/menus.session" "$work/tests/replays/"
received="$work/tests/replays/menus.trace.received"

fail()
{
    echo "approval-check: $*" >&2
    exit 1
}

# Writes the committed menus trace changed by the sed script $1, checks
# the session against it, which must fail, and keeps what it said in
# $work/said.
check_against_changed_trace()
{
    sed "$1" "$repository/tests/replays/menus.trace" >"$work/tests/replays/menus.trace"
    if "$replay" --check "$work" menus >"$work/said"; then
        fail "a trace changed by '$1' passed"
    fi
}

check_against_changed_trace 's/^wait 4: halt music;/wait 4: play gong; halt music;/'
grep -q '^-wait 4: play gong; halt music;' "$work/said" || fail "no removed line in the diff"
grep -q '^+wait 4: halt music;' "$work/said" || fail "no added line in the diff"
grep -q 'first at wait 4$' "$work/said" || fail "the first difference is not named by its wait"
cmp "$received" "$repository/tests/replays/menus.trace" || fail "the received trace is not what the session does"

mv "$received" "$work/tests/replays/menus.trace"
"$replay" --check "$work" menus >/dev/null || fail "the approved trace does not pass"
[ ! -e "$received" ] || fail "a received trace is left after a pass"

# Twelve changed lines in a row: the diff shows what the session does now
# (the added side) as well as what the trace said.
check_against_changed_trace '2,13s/; flip;/; flop;/'
grep -q '^-wait 1: .*; flop;' "$work/said" || fail "no removed line in the diff of a long run"
grep -q '^+wait 1: .*; flip;' "$work/said" || fail "no added line in the diff of a long run"
grep -q '^ wait 14: ' "$work/said" || fail "no unchanged line after the long run"

# Rewriting every trace removes the received one, and an orphan's.
touch "$work/tests/replays/gone.trace.received"
"$replay" --write "$work" >/dev/null || fail "the traces were not rewritten"
cmp "$work/tests/replays/menus.trace" "$repository/tests/replays/menus.trace" || fail "the rewritten trace differs"
for left in "$work"/tests/replays/*.received; do
    [ ! -e "$left" ] || fail "rewriting the traces left $left"
done
