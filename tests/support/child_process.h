// Programs and functions the tests run as child processes. A child starts
// with this process's environment plus the changes asked for, in the folder
// asked for, reading nothing (stdin is /dev/null), its stdout and stderr in
// files of its own, in a process group of its own. Every way out of the test
// (an ended wait, a failed assertion, an exception) kills what is left of the
// group and reaps the child. How to write such a test: HACKING.md, "Tests
// that touch the machine".
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace child {

// How long a child may take before it is taken to hang: minutes, for a
// sanitized build on two cores busy with the rest of the suite.
constexpr std::chrono::seconds patience{180};

// What to start and how. Everything but `argv` may stay as it is.
struct launch {
    std::vector<std::string> argv;            // the program (a path, or a name on PATH) and its arguments
    std::filesystem::path folder;             // its working directory; empty: this process's
    std::map<std::string, std::string> set;   // variables added to the environment, or changed
    std::vector<std::string> unset;           // variables taken out of the environment
    bool only_set = false;                    // start from no variables but those in `set`
    int pass_fd = -1;                         // a descriptor the child keeps open under the same number
};

// How a child ended.
struct ending {
    bool exited = false;   // it called exit(), with `code`
    int code = -1;         // its exit status when `exited`
    int signal = 0;        // the signal that ended it, otherwise 0
    long peak_kb = 0;      // its peak resident size

    bool exited_with(int status) const;   // ended by exit(status)
    std::string describe() const;         // "status 1" or "signal 11 (Segmentation fault)"
};

// One child process, owned. Once it has ended, and when the object goes, whatever is left of its
// process group is killed.
class process {
public:
    // Starts the program `how.argv` names.
    static process start(const launch &how);
    // Forks, and runs `body` in the child, with `how` applied (its argv unused); the child exits with
    // what `body` returns.
    static process run(const launch &how, const std::function<int()> &body);

    process(process &&other) noexcept;
    process &operator=(process &&other) noexcept;
    process(const process &) = delete;
    process &operator=(const process &) = delete;
    ~process();

    pid_t pid() const;   // the child's process id, also its process group's
    // Waits until the child ends, at most `limit`; nothing if it still runs then.
    std::optional<ending> wait(std::chrono::milliseconds limit = patience);
    // Whether the child has ended, without waiting; its ending if it has.
    std::optional<ending> ended();
    // Waits until the child has a handler of its own for `signal` installed, at most `limit`.
    bool wait_until_catching(int signal, std::chrono::milliseconds limit = patience) const;
    // Waits until the child's main thread sleeps on a timer, as a program's idle wait between
    // frames or polls does, at most `limit`: it is past its start-up and waiting for input.
    bool wait_until_idle(std::chrono::milliseconds limit = patience) const;
    bool send(int signal) const;   // sends `signal` to the child alone
    void kill_all();               // kills the child's whole process group and reaps the child
    std::string out() const;       // what the child wrote on stdout so far
    std::string err() const;       // what the child wrote on stderr so far

private:
    process() = default;
    // Forks a child set up as `how` asks (group, streams, descriptors, signals, folder), which then
    // runs `in_child`; that never returns.
    static process fork_child(const launch &how, const std::function<void()> &in_child);
    void release();
    void reap();   // waits for the child's end and keeps it

    pid_t pid_ = -1;
    int pidfd_ = -1;                  // readable once the child has ended
    std::optional<ending> ending_;    // set once the child is reaped
    std::filesystem::path outputs_;   // the folder of its stdout and stderr files
};

}   // namespace child
