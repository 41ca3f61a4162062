// The game as `cmake --install` puts it into a prefix of a test's own.
#pragma once

#include "child_process.h"
#include "test_paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

// Installs this build into `prefix`; empty when it worked, otherwise what
// went wrong. Every install writes the build folder's install manifest, so
// tests running side by side take turns.
inline std::string install_game_into(const std::filesystem::path &prefix)
{
    const std::string lock = std::string(test_paths::build_dir) + "/install-for-tests.lock";
    const int turn = open(lock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (turn < 0 || flock(turn, LOCK_EX) != 0) {
        return "cannot lock " + lock;
    }
    child::launch how;
    how.argv = {test_paths::cmake_command, "--install", test_paths::build_dir, "--prefix", prefix.string()};
    child::process install = child::process::start(how);
    const std::optional<child::ending> ending = install.wait();
    close(turn);
    if (ending && ending->exited_with(0)) {
        return "";
    }
    return "cmake --install: " + (ending ? ending->describe() : std::string("still running")) + "\n" +
           install.out() + install.err();
}
