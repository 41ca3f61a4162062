// The child-process harness on Windows, where the golden replays use it only
// to rewrite traces (replay_traces --write), which is done on Linux: a fork
// has no Windows counterpart, so asking for one says so and ends.
#include "child_process.h"

#include <cstdio>
#include <cstdlib>

child::process child::process::run(const launch & /*how*/, const std::function<int()> & /*body*/)
{
    std::fputs("replay_traces: rewriting traces forks a process per session; do it on Linux\n", stderr);
    std::exit(2);
}

child::process::~process() = default;

std::optional<child::ending> child::process::wait(std::chrono::milliseconds /*limit*/)
{
    return std::nullopt;
}

std::string child::process::err() const
{
    return {};
}

bool child::ending::exited_with(int status) const
{
    return exited && code == status;
}
