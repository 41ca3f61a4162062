#!/bin/sh
# The scene's frame in a real X window (an Xvfb of its own, 3840x2160, 24-bit)
# on each SDL 1.2 library here, at scales 1 to 4, beside the floor:
#
#   bench/window-frame.sh [build dir] [frames]
#
# For each library and scale, the real `demo` is started with the bench probe
# (into the scene, the hero's keys pressed at random, as bench_process does:
# running, jumping and striking, so every frame is a busy one) and run under
# callgrind, each of its threads counted apart, twice: until the scene has
# found its input queue empty (once a frame) a third of the given number of
# times (default 600), then the whole number. The second run less the first
# is the scene's frames alone, start-up and shutdown cancelled out:
# instructions a frame over the whole process but the audio thread (the one
# that runs SDL_mixer's music_mixer), and of them the desktop layer's
# presenting (__wrap_SDL_Flip). Then, without valgrind, as many frames in
# real time: frames per second, the median and 99th percentile frame (from
# one empty poll to the next) and the peak resident size.
#
# The floor at scale 1 is the same frame's bare SDL drawing (bench_frame's
# "bare running", into a 16-bit surface) plus the cheapest of the library's
# own ways to put the whole 640x480x16 picture in a window (present_floor:
# a 16-bit window flipped, or SDL's blit into a window of the display's own
# depth). The build dir is a build with the benchmarks (default build-bench).
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="$(cd "${1:-build-bench}" && pwd)"
run_polls="${2:-600}"
first_polls=$((run_polls / 3))
floor_frames=100
out="$(mktemp -d)"
server=""
game=""
finish()
{
    [ -z "$game" ] || kill -KILL "$game" 2>/dev/null || true
    [ -z "$server" ] || kill -TERM "$server" 2>/dev/null || true
    rm -rf "$out"
}
trap finish EXIT
trap 'exit 143' INT TERM HUP
cd "$root"

# An X server of this script's own: its number as it says it (-displayfd).
start_server()
{
    : >"$out/display"
    Xvfb -displayfd 3 -screen 0 3840x2160x24 -noreset -nolisten tcp 3>"$out/display" 2>/dev/null &
    server=$!
    waited=0
    until [ -s "$out/display" ]; do
        kill -0 "$server" 2>/dev/null || { echo "window-frame: Xvfb did not start" >&2; exit 1; }
        [ "$waited" -lt 600 ] || { echo "window-frame: Xvfb gave no display number" >&2; exit 1; }
        sleep 0.1
        waited=$((waited + 1))
    done
    DISPLAY=":$(head -n 1 "$out/display")"
    export DISPLAY
}

stop_server()
{
    kill -TERM "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=""
}

# Runs the game into the scene, at SPARKBLADE_SCALE=$1, until the scene has
# looked at its empty input queue $2 times (the probe then ends it), under
# the command in the remaining arguments; its stderr is in $out/said.
play_scene()
{
    scale="$1"
    polls="$2"
    shift 2
    SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy SPARKBLADE_SCALE="$scale" \
        LD_PRELOAD="$build/bench/libgame_probe.so" PROBE_SCREEN=scene PROBE_PLAY=1 PROBE_POLLS="$polls" \
        "$@" "$build/src/demo" >/dev/null 2>"$out/said" &
    game=$!
    wait "$game" || { echo "window-frame: the game failed:" >&2; tail -n 5 "$out/said" >&2; exit 1; }
    game=""
}

# Instructions counted in a callgrind output file.
instructions()
{
    sed -n 's/^summary: //p; s/^totals: //p' "$1" | head -n 1 | awk '{ print $1 }'
}

# How many times the file's counted code called a function whose name
# contains $2 (callgrind names a function in full once, then by its number).
calls_to()
{
    awk -v wanted="$2" '
        /^c?fn=/ {
            entry = substr($0, index($0, "=") + 1)
            id = entry; sub(/\).*/, ")", id)
            name = entry; sub(/^\([0-9]+\) ?/, "", name)
            if (name != "") names[id] = name
            if ($0 ~ /^cfn=/) current = names[id]
            next
        }
        /^calls=/ && index(current, wanted) > 0 { split(substr($0, 7), c, " "); total += c[1] }
        END { print total + 0 }' "$1"
}

# The inclusive instructions of the function whose name contains $2.
inclusive()
{
    callgrind_annotate --inclusive=yes --threshold=100 "$1" 2>/dev/null |
        awk -v wanted="$2" 'index($0, wanted) > 0 { gsub(/,/, "", $1); print $1; exit }'
}

# The libraries: the system's SDL 1.2, and sdl12-compat where it sits beside
# classic SDL (Debian 12's package).
compat_dir="$(scripts/sdl12-compat-dir)"
system_version="$(pkg-config --modversion sdl)"
libraries="system"
[ -z "$compat_dir" ] || libraries="system compat"

# Instructions of a callgrind run ($1: its output file's name, one file a
# thread), every thread's but the audio thread's.
process_instructions()
{
    sum=0
    for thread in "$1"-*; do
        grep -q 'music_mixer' "$thread" || sum=$((sum + $(instructions "$thread")))
    done
    echo "$sum"
}

# The callgrind run of $1 scene polls at scale $2, into the files named $3.
count_scene()
{
    play_scene "$2" "$1" valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$3"
}

printf '%-24s %5s %7s %12s %11s %9s %10s %9s %10s\n' library scale frames "instr/frame" "presenting" \
    "frames/s" "median ms" "p99 ms" "peak RSS"
for library in $libraries; do
    if [ "$library" = compat ]; then
        name="sdl12-compat (beside)"
        LD_LIBRARY_PATH="$compat_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
        export LD_LIBRARY_PATH
    else
        name="SDL $system_version"
    fi
    start_server
    for scale in 1 2 3 4; do
        short="$out/cg-$library-$scale-short"
        long="$out/cg-$library-$scale-long"
        count_scene "$first_polls" "$scale" "$short"
        count_scene "$run_polls" "$scale" "$long"
        frames=$(($(calls_to "$long-01" __wrap_SDL_Flip) - $(calls_to "$short-01" __wrap_SDL_Flip)))
        if [ "$frames" -le 0 ]; then
            echo "window-frame: no scene frame counted ($name, scale $scale)" >&2
            exit 1
        fi
        total=$(($(process_instructions "$long") - $(process_instructions "$short")))
        presenting=$(($(inclusive "$long-01" __wrap_SDL_Flip) - $(inclusive "$short-01" __wrap_SDL_Flip)))
        play_scene "$scale" "$run_polls"
        peak_kb="$(sed -n 's/^probe: .* peak resident \([0-9]*\) kB$/\1/p' "$out/said")"
        timing="$(sed -n 's/^probe: [0-9]* frames, \([0-9.]*\) frames\/s, median \([0-9.]*\) ms, p99 \([0-9.]*\) ms$/\1 \2 \3/p' "$out/said")"
        # shellcheck disable=SC2086 # three numbers, split on purpose
        set -- $timing
        printf '%-24s %5s %7s %12s %11s %9s %10s %9s %7s MB\n' "$name" "$scale" "$frames" "$((total / frames))" \
            "$((presenting / frames))" "${1:-?}" "${2:-?}" "${3:-?}" \
            "$(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }')"
        [ "$scale" -ne 1 ] || echo "$((total / frames))" >"$out/scene-$library"
        rm -f "$short"* "$long"*
    done

    # The floor at scale 1.
    for way in flip16 blit32; do
        SDL_VIDEODRIVER=x11 valgrind --tool=callgrind --toggle-collect='*present_frame*' \
            --callgrind-out-file="$out/floor-$way" "$build/bench/present_floor" "$way" "$floor_frames" \
            >/dev/null 2>&1
        echo "$way $(($(instructions "$out/floor-$way") / floor_frames))"
    done >"$out/floor-ways"
    stop_server
    valgrind --tool=callgrind --callgrind-out-file="$out/bare" "$build/bench/bench_frame" --count 50 >/dev/null 2>&1
    bare="$(for dump in "$out"/bare.*; do
        if grep -q '^desc: Trigger: Client Request: bare running' "$dump"; then
            echo $(($(instructions "$dump") / 50))
        fi
    done)"
    rm -f "$out"/bare*
    cheapest="$(sort -k2 -n "$out/floor-ways" | head -n 1)"
    floor=$((bare + ${cheapest#* }))
    echo "  floor: bare drawing $bare + cheapest presenting ($cheapest; $(tr '\n' ' ' <"$out/floor-ways"| sed 's/ $//')) = $floor"
    awk -v s="$(cat "$out/scene-$library")" -v f="$floor" \
        'BEGIN { printf "  scene frame at scale 1 / floor = %.2f\n", s / f }'
done
