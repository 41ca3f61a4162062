#!/bin/sh
# Instructions per scene frame and per bare-SDL frame, counted by callgrind
# (exact and repeatable, whatever the machine's load); bench_frame runs on
# SDL's dummy drivers by itself.
#   bench/callgrind-frame.sh [build dir] [frames]
set -eu
build="${1:-build-bench}"
frames="${2:-200}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$build/bench/bench_frame" --count "$frames" >/dev/null 2>&1
for dump in "$out"/cg.*; do
    what="$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")"
    total="$(sed -n 's/^totals: //p' "$dump")"
    echo "$what $total"
done | awk -v n="$frames" '
    { kind = $1; moment = $2; per[kind, moment] = $3 / n; moments[moment] = 1 }
    END {
        for (m in moments) {
            printf "%-9s scene %9.0f  bare %9.0f  instructions/frame  ratio %.4f\n",
                   m, per["scene", m], per["bare", m], per["scene", m] / per["bare", m]
        }
    }'
