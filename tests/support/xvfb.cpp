#include "xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace {

// ":N", read from the server once it is ready for clients; empty if it
// ended, or said nothing for `child::patience`.
std::string display_number_from(int fd)
{
    const auto deadline = std::chrono::steady_clock::now() + child::patience;
    std::string number;
    char c = 0;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0 ||
            read(fd, &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    return c == '\n' && !number.empty() ? ":" + number : std::string();
}

}   // namespace

xvfb::xvfb(const std::string &geometry)
{
    start(geometry);
    if (name_ == ":0") {
        // Where every server listening only on a socket file lands, whoever
        // holds it, and whose clients would reach this one: keep off it.
        // While this server holds :0, the next takes another number.
        std::optional<child::process> on_zero = std::move(server_);
        start(geometry);
        on_zero->kill_all();
    }
}

const std::string &xvfb::name() const
{
    return name_;
}

std::string xvfb::errors() const
{
    return server_ ? server_->err() : std::string();
}

bool xvfb::send(int signal) const
{
    return server_ && server_->send(signal);
}

void xvfb::kill_now()
{
    if (server_) {
        server_->kill_all();
    }
}

void xvfb::start(const std::string &geometry)
{
    server_.reset();
    name_.clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    // The number is free machine-wide: the server takes the first whose
    // abstract socket it can bind, which no two servers can share, and
    // clients try that socket first. (A server listening only on a socket
    // file under /tmp is given :0 every time, even while another has it.)
    // No reset: by default the server resets whenever its last client leaves
    // (a test's own look at the screen included) and drops every client still
    // in the middle of connecting, such as the game.
    child::launch how;
    how.argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-noreset", "-nolisten", "tcp", "-screen",
                "0",    geometry};
    how.pass_fd = fds[1];
    server_.emplace(child::process::start(how));
    close(fds[1]);
    name_ = display_number_from(fds[0]);
    close(fds[0]);
}
