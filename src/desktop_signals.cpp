// Termination signals on the desktop. SIGTERM, SIGINT and SIGHUP (a logout,
// Ctrl-C, `kill`) end the game from every screen, not only from the menu: the
// handler only notes the signal, and the next event poll, which every screen
// reaches within a frame or a menu wait, shuts the library down (the audio
// stopped, the display and the terminal as they were) and ends the process
// by the same signal, so its parent sees a signalled program (status 128 + N
// in a shell). SDL installs its own handlers only where it finds the default
// action, so these, installed before video starts, stay in place on both
// SDL 1.2 libraries, and a signal is never mistaken for the window's close
// request. A second signal before the next poll ends the game at once.
#include "desktop.h"

#include <signal.h>
#include <unistd.h>

#include <array>

namespace {

constexpr std::array<int, 3> termination_signals = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t pending_signal = 0;

// Ends the process by `signal_number` with the default action.
[[noreturn]] void end_by(int signal_number)
{
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);   // not reached: the default action of each is to end the process
}

void note_signal(int signal_number)
{
    if (pending_signal != 0) {
        end_by(signal_number);
    }
    pending_signal = signal_number;
}

}   // namespace

void desktop::catch_termination_signals()
{
    struct sigaction noting = {};
    noting.sa_handler = note_signal;
    sigemptyset(&noting.sa_mask);
    noting.sa_flags = SA_RESTART;
    for (const int signal_number : termination_signals) {
        sigaction(signal_number, &noting, nullptr);
    }
    // A write into a closed pipe (stderr read by a program that has gone)
    // fails with EPIPE instead, which the game ignores like any other.
    struct sigaction ignoring = {};
    ignoring.sa_handler = SIG_IGN;
    sigemptyset(&ignoring.sa_mask);
    sigaction(SIGPIPE, &ignoring, nullptr);
}

void desktop::end_if_signalled()
{
    const int signal_number = pending_signal;
    if (signal_number == 0) {
        return;
    }
    shut_down_library();
    end_by(signal_number);
}
