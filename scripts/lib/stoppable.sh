# shellcheck shell=sh
# Sourced by the long scripts (./check, .ci/run, scripts/web-check,
# scripts/fresh-machine-check) so that stopping one stops everything it
# started. Each long command runs in a session of its own (`stoppable`), and
# the script waits for it where a signal can reach the script at once. A
# SIGINT, SIGTERM or SIGHUP, to the script alone or to its process group,
# ends every process of those sessions (SIGTERM, then SIGKILL after a few
# seconds), every process that names the script's private temporary folder
# (a browser in a session of its own), removes that folder, runs the
# script's own `on_stop` if it defines one, and ends the script with status
# 130 (SIGINT) or 143 (SIGTERM, SIGHUP).
#
#   . scripts/lib/stoppable.sh
#   stoppable_start "$0" "$@"     first: signal handling as it must be, a
#                                 private TMPDIR; re-executes the script once
#   stoppable COMMAND [ARG...]    runs a command and waits for it
#   stoppable_wait PID            waits for a command started with
#                                 `stoppable_background`
#
# A shell started in the background of another script inherits SIGINT
# ignored, and a shell cannot trap a signal it was started ignoring, so the
# script re-executes itself once with the signals' default handling.

stoppable_sessions=""
stoppable_tmp=""

# Sends a signal to every process of the sessions started (and to the
# background subshells, by number), and to every
# process whose command line names the private temporary folder; tells
# whether it found any.
stoppable_signal_all()
{
    signal="$1"
    named=""
    if [ -n "$stoppable_tmp" ]; then
        named="$(grep -laF -- "$stoppable_tmp" /proc/[0-9]*/cmdline 2>/dev/null | tr '\n' ' ')"
    fi
    found=1
    for stat in /proc/[0-9]*/stat; do
        pid="${stat#/proc/}"
        pid="${pid%/stat}"
        [ "$pid" -ne "$$" ] || continue
        line=""
        read -r line 2>/dev/null <"$stat" || continue
        # shellcheck disable=SC2086
        set -- ${line##*) }
        [ "${1:-}" != Z ] || continue
        hit=""
        case " $stoppable_sessions " in *" ${4:-none} "* | *" $pid "*) hit=yes ;; esac
        case " $named" in *" /proc/$pid/cmdline "*) hit=yes ;; esac
        if [ -n "$hit" ] && kill "-$signal" "$pid" 2>/dev/null; then
            found=0
        fi
    done
    return "$found"
}

# How long what the script started may take to end after SIGTERM before it
# is killed: a script that starts other stoppable scripts gives them longer,
# as each of them has its own to end and its own folders to remove first.
stoppable_grace="${stoppable_grace:-5}"

# Ends everything the script started (SIGTERM, then SIGKILL to what is left
# after the grace), runs the script's on_stop and removes its temporary folder.
stoppable_clean_up()
{
    if stoppable_signal_all TERM; then
        deadline=$(($(date +%s) + stoppable_grace))
        while stoppable_signal_all 0 && [ "$(date +%s)" -lt "$deadline" ]; do
            sleep 0.1
        done
        stoppable_signal_all KILL || true
    fi
    if command -v on_stop >/dev/null 2>&1; then
        on_stop || true
    fi
    [ -z "$stoppable_tmp" ] || rm -rf "$stoppable_tmp"
}

stoppable_on_signal()
{
    trap '' INT TERM HUP
    stoppable_clean_up
    trap - EXIT
    exit "$1"
}

stoppable_on_exit()
{
    trap - EXIT INT TERM HUP
    stoppable_clean_up
    exit "$1"
}

stoppable_start()
{
    script="$1"
    shift
    if [ "${SPARKBLADE_STOPPABLE:-}" != "$$" ]; then
        SPARKBLADE_STOPPABLE=$$ exec env --default-signal=INT,TERM,HUP "$script" "$@"
    fi
    stoppable_tmp="$(mktemp -d "${TMPDIR:-/tmp}/sparkblade-${script##*/}.XXXXXX")"
    export TMPDIR="$stoppable_tmp"
    trap 'stoppable_on_signal 130' INT
    trap 'stoppable_on_signal 143' TERM HUP
    trap 'stoppable_on_exit "$?"' EXIT
}

# Starts a command in a session of its own, in the background (a shell
# function of the script's own in a background subshell, which a stop ends
# by its number); its process number is in $stoppable_pid.
stoppable_background()
{
    case "$(command -V "$1" 2>/dev/null)" in
        *function*) "$@" & ;;
        *) setsid "$@" & ;;
    esac
    stoppable_pid=$!
    stoppable_sessions="$stoppable_sessions $stoppable_pid"
}

# Waits for a command started with stoppable_background; its status.
stoppable_wait()
{
    wait "$1" && waited=0 || waited=$?
    rest=""
    for session in $stoppable_sessions; do
        [ "$session" = "$1" ] || rest="$rest $session"
    done
    stoppable_sessions="$rest"
    return "$waited"
}

stoppable()
{
    stoppable_background "$@"
    stoppable_wait "$stoppable_pid"
}
