# shellcheck shell=sh
# What the game alone cannot tell its player, checked before it starts; shared
# by ./play and the installed launcher. The game's own messages and statuses
# stay as they are: these only speak where it would hang, draw into the
# terminal, or stop for want of a sound card.

# No display: classic SDL would draw into the terminal, sdl12-compat nowhere.
if [ -z "${SDL_VIDEODRIVER:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "sparkblade: there is no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
    exit 1
fi

# Whether some sound output is there: an ALSA playback device this user may
# open, or a PulseAudio or PipeWire server of this session.
sound_output_present()
{
    for device in /dev/snd/pcmC*D*p; do
        if [ -r "$device" ] && [ -w "$device" ]; then
            return 0
        fi
    done
    [ -n "${PULSE_SERVER:-}" ] || [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ] ||
        [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/pipewire-0" ]
}

# No sound output: play silently rather than stop with "Couldn't open audio!".
if [ -z "${SDL_AUDIODRIVER:-}" ] && ! sound_output_present; then
    echo "sparkblade: no sound device found; playing without sound." >&2
    SDL_AUDIODRIVER=dummy
    export SDL_AUDIODRIVER
fi

# SDL 1.2 on SDL2 (sdl12-compat) draws the 640x480 picture through one of
# SDL2's renderers. Without a GPU, the default one goes through Mesa's
# software OpenGL; SDL2's own software renderer gives the same picture for
# about a fifth less CPU (bench/README.md). Classic SDL 1.2 ignores this.
if [ -z "${SDL_RENDER_DRIVER:-}" ]; then
    SDL_RENDER_DRIVER=software
    export SDL_RENDER_DRIVER
fi
