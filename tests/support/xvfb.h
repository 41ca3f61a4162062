// An X server of a test's own: Xvfb on a display number that is free
// machine-wide, started through the child-process harness and killed with
// the object. How such a server is made safe: HACKING.md, "Tests that touch
// the machine".
#pragma once

#include "child_process.h"

#include <optional>
#include <string>

class xvfb {
public:
    // Starts a server with one screen of `geometry` ("WxHxDEPTH") and waits until it takes clients.
    explicit xvfb(const std::string &geometry = "800x600x24");
    xvfb(const xvfb &) = delete;
    xvfb &operator=(const xvfb &) = delete;

    const std::string &name() const;   // ":N" once the server takes clients; empty if it could not start
    std::string errors() const;        // what the server said on stderr
    bool send(int signal) const;       // sends `signal` to the server (SIGSTOP: it stops answering)
    void kill_now();                   // kills the server at once: its clients lose their display

private:
    void start(const std::string &geometry);

    std::optional<child::process> server_;
    std::string name_;
};
