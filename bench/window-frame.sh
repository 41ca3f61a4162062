#!/bin/sh
# The scene's frame in a real X window (an Xvfb of its own, 3840x2160, 24-bit)
# on each SDL 1.2 library here, at scales 1, 2 and 4, beside the floor:
#
#   bench/window-frame.sh [build dir] [polls]
#
# For each library and scale, the real `demo` is started with the bench probe
# (into the scene, the hero's keys pressed at random, as bench_process does)
# and run under callgrind until the scene has found its input queue empty
# the given number of times (default 600: about a frame each), counting the
# program's main thread inside the scene's loop only (the audio thread's
# mixing left out): instructions a scene frame, and of them the desktop
# layer's presenting (__wrap_SDL_Flip). Then, without valgrind, its peak
# resident size over as long a run.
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
polls="${2:-600}"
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

printf '%-24s %5s %7s %14s %14s %10s\n' library scale frames "instr/frame" "presenting" "peak RSS"
for library in $libraries; do
    if [ "$library" = compat ]; then
        name="sdl12-compat (beside)"
        LD_LIBRARY_PATH="$compat_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
        export LD_LIBRARY_PATH
    else
        name="SDL $system_version"
    fi
    start_server
    for scale in 1 2 4; do
        file="$out/cg-$library-$scale"
        play_scene "$scale" "$polls" valgrind --tool=callgrind --separate-threads=yes \
            --toggle-collect='demoloop*' --callgrind-out-file="$file"
        main_thread="$file-01"
        total="$(instructions "$main_thread")"
        frames="$(calls_to "$main_thread" __wrap_SDL_Flip)"
        presenting="$(inclusive "$main_thread" __wrap_SDL_Flip)"
        play_scene "$scale" "$polls"
        peak_kb="$(sed -n 's/^probe: .* peak resident \([0-9]*\) kB$/\1/p' "$out/said")"
        if [ "${frames:-0}" -eq 0 ]; then
            echo "window-frame: no scene frame counted ($name, scale $scale)" >&2
            exit 1
        fi
        printf '%-24s %5s %7s %14s %14s %7s MB\n' "$name" "$scale" "$frames" "$((total / frames))" \
            "$((${presenting:-0} / frames))" "$(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }')"
        [ "$scale" -ne 1 ] || echo "$((total / frames))" >"$out/scene-$library"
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
