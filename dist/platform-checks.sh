# shellcheck shell=sh
# What the game alone cannot tell its player, checked before it starts; shared
# by ./play and the installed launcher. The game's own messages and statuses
# stay as they are: these only speak where it would stop without a window or
# for want of a sound card. The checks that need to talk to the display or
# the sound output ask the platform probe, which uses the game's own SDL 1.2
# library and its choice of video driver.

# No display named at all: say so at once, before anything is built.
stop_without_a_display_named()
{
    if [ -z "${SDL_VIDEODRIVER:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "sparkblade: there is no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
        exit 1
    fi
}

# A display named but not there: a server gone, a tunnel closed, or only a
# Wayland compositor for a library that draws on X11 alone.
stop_unless_the_display_answers()
{
    probe="$1"
    if [ -n "${SDL_VIDEODRIVER:-}" ] || "$probe" display 2>/dev/null; then
        return 0
    fi
    if [ -n "${DISPLAY:-}" ]; then
        echo "sparkblade: the display $DISPLAY does not answer; start the game on a running desktop (or log in again with ssh -X), or set SDL_VIDEODRIVER=dummy to run it without a window." >&2
    else
        echo "sparkblade: no window can be opened on the Wayland display $WAYLAND_DISPLAY, and DISPLAY is unset; start the game where DISPLAY names an X display (such as Xwayland's), or set SDL_VIDEODRIVER=dummy to run it without a window." >&2
    fi
    exit 1
}

# No sound output that opens (no sound card, a sound server gone or never
# there): play silently rather than stop with "Couldn't open audio!".
play_silently_without_sound_output()
{
    probe="$1"
    if [ -z "${SDL_AUDIODRIVER:-}" ] && ! "$probe" sound 2>/dev/null; then
        echo "sparkblade: no sound device found; playing without sound." >&2
        SDL_AUDIODRIVER=dummy
        export SDL_AUDIODRIVER
    fi
}

# Everything above, for the game about to start; $1 is the platform probe.
check_platform()
{
    stop_without_a_display_named
    stop_unless_the_display_answers "$1"
    play_silently_without_sound_output "$1"
}

# SDL 1.2 on SDL2 (sdl12-compat) draws the 640x480 picture through one of
# SDL2's renderers. Without a GPU, the default one goes through Mesa's
# software OpenGL; SDL2's own software renderer gives the same picture for
# about a fifth less CPU (bench/README.md). Classic SDL 1.2 ignores this.
if [ -z "${SDL_RENDER_DRIVER:-}" ]; then
    SDL_RENDER_DRIVER=software
    export SDL_RENDER_DRIVER
fi
