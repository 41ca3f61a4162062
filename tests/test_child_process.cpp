// The tests' child-process harness (support/child_process.h): what a child
// starts with, how its ending is read, and that nothing it started outlives it.
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Bounds the waits that are expected to run out. A passing test spends it in full, so it is kept
// short.
constexpr auto short_wait = std::chrono::milliseconds(200);

// The script travels as one argument, so only the shell itself splits and expands it. Callers add
// folder, environment or descriptors to the result before starting it.
child::launch shell(const std::string &script)
{
    child::launch how;
    how.argv = {"/bin/sh", "-c", script};
    return how;
}

// Whether process `pid` is gone, or only a zombie waiting for its parent.
bool gone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    // The state letter follows the program name, which stands in parentheses and may itself
    // contain spaces or ')', hence the search from the end. In "4711 (sleep) Z 1" the last ')' is
    // at 11, so the letter is read at 13.
    return line.substr(line.rfind(')') + 2, 1) == "Z";
}

TEST(ChildProcess, StartsInItsFolderWithTheEnvironmentAskedForAndNoInput)
{
    // Canonical, because the shell's $PWD is compared as text and a symbolic link in the path
    // could spell the same folder differently.
    const fs::path folder = fs::canonical(fs::temp_directory_path());
    setenv("CHILD_TEST_KEPT", "kept", 1);
    setenv("CHILD_TEST_REMOVED", "still here", 1);
    // cat ends at once on empty input and adds nothing to the output; on an input left open it
    // would hang until the wait gave up. The form ${NAME-removed} gives "removed" only for an
    // unset variable, so one merely emptied would fail the comparison.
    child::launch how = shell("printf '%s|%s|%s|%s|' \"$PWD\" \"$CHILD_TEST_KEPT\" \"$CHILD_TEST_ADDED\" "
                              "\"${CHILD_TEST_REMOVED-removed}\"; cat; echo to-stderr >&2");
    how.folder = folder;
    how.set["CHILD_TEST_ADDED"] = "added";
    how.unset = {"CHILD_TEST_REMOVED"};
    child::process p = child::process::start(how);
    const std::optional<child::ending> ending = p.wait();
    ASSERT_TRUE(ending.has_value()) << "it waits for input it should not have";
    EXPECT_TRUE(ending->exited_with(0)) << ending->describe();
    EXPECT_EQ(p.out(), folder.string() + "|kept|added|removed|");
    EXPECT_EQ(p.err(), "to-stderr\n");

    // CHILD_TEST_KEPT is still set in the test itself here, so "none" shows that only_set cuts off
    // inheritance.
    how = shell("printf '%s|%s' \"${CHILD_TEST_KEPT-none}\" \"$CHILD_TEST_ADDED\"");
    how.set["CHILD_TEST_ADDED"] = "only";
    how.only_set = true;
    child::process bare = child::process::start(how);
    ASSERT_TRUE(bare.wait().has_value());
    EXPECT_EQ(bare.out(), "none|only");
    unsetenv("CHILD_TEST_KEPT");
    unsetenv("CHILD_TEST_REMOVED");
}

TEST(ChildProcess, TellsAnExitStatusFromASignal)
{
    struct case_ {
        const char *script;
        bool exited;
        int code;
        int signal;
    };
    const case_ cases[] = {
        {"exit 0", true, 0, 0},
        {"exit 3", true, 3, 0},
        {"kill -SEGV $$", false, -1, SIGSEGV},
        {"exec /nonexistent/program", true, 127, 0},
    };
    for (const case_ &c : cases) {
        child::process p = child::process::start(shell(c.script));
        const std::optional<child::ending> ending = p.wait();
        ASSERT_TRUE(ending.has_value()) << c.script;
        EXPECT_EQ(ending->exited, c.exited) << c.script;
        EXPECT_EQ(ending->code, c.code) << c.script;
        EXPECT_EQ(ending->signal, c.signal) << c.script;
    }
    // Without a shell in between, a program that cannot be started must give the same 127 as the
    // last case above, and be named on stderr.
    child::launch how;
    how.argv = {"/nonexistent/program"};
    child::process missing = child::process::start(how);
    const std::optional<child::ending> ending = missing.wait();
    ASSERT_TRUE(ending.has_value());
    EXPECT_TRUE(ending->exited_with(127));
    EXPECT_NE(missing.err().find("/nonexistent/program"), std::string::npos) << missing.err();
}

TEST(ChildProcess, AFunctionRunsInTheChildAndItsResultIsTheStatus)
{
    child::launch how;
    how.set["CHILD_TEST_ADDED"] = "added";
    int touched = 0;
    child::process p = child::process::run(how, [&] {
        touched = 1;   // the child's copy
        // stderr is unbuffered, so the text is out before the function returns, however the child
        // then ends.
        std::fputs(std::getenv("CHILD_TEST_ADDED"), stderr);
        return 5;
    });
    const std::optional<child::ending> ending = p.wait();
    ASSERT_TRUE(ending.has_value());
    EXPECT_TRUE(ending->exited_with(5)) << ending->describe();
    EXPECT_EQ(p.err(), "added");
    EXPECT_EQ(touched, 0);
    EXPECT_EQ(std::getenv("CHILD_TEST_ADDED"), nullptr);
}

// A wait runs out at its deadline; then, or when the process object goes,
// everything the child started in its group is killed too.
TEST(ChildProcess, NothingItStartedOutlivesIt)
{
    pid_t grandchild = 0;
    {
        // $! is the pid of the background sleep, and the closing wait keeps the shell alive beyond
        // short_wait.
        child::process p = child::process::start(shell("sleep 1000 & echo $!; wait"));
        EXPECT_FALSE(p.wait(short_wait).has_value());
        const auto deadline = std::chrono::steady_clock::now() + child::patience;
        // The pid may not have arrived yet, and std::stoi throws on an empty string.
        while (p.out().empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        grandchild = std::stoi(p.out());
        // It must still run after the wait has run out, so that its end can be put down to p
        // leaving this block.
        EXPECT_FALSE(gone(grandchild));
    }
    const auto deadline = std::chrono::steady_clock::now() + child::patience;
    while (!gone(grandchild) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone(grandchild)) << "process " << grandchild << " outlived its parent's test";
}

TEST(ChildProcess, ASignalIsSentOnceTheChildCatchesIt)
{
    // A shell runs its trap only after the foreground command ends; the 0.01 s sleep keeps that
    // delay small. Sent before the trap is set, SIGTERM would kill the shell instead of giving
    // status 7.
    child::process p = child::process::start(shell("trap 'exit 7' TERM; while :; do sleep 0.01; done"));
    ASSERT_TRUE(p.wait_until_catching(SIGTERM));
    ASSERT_TRUE(p.send(SIGTERM));
    const std::optional<child::ending> ending = p.wait();
    ASSERT_TRUE(ending.has_value());
    EXPECT_TRUE(ending->exited_with(7)) << ending->describe();
    EXPECT_FALSE(p.send(SIGTERM)) << "a signal to a child that has ended";

    child::process quick = child::process::start(shell("exit 0"));
    EXPECT_FALSE(quick.wait_until_catching(SIGTERM)) << "a child that ended never catches";
}

TEST(ChildProcess, IdleIsAMainThreadSleepingOnATimer)
{
    // exec turns the shell into the sleep; otherwise the child could be a shell waiting for its
    // own child, not for a timer.
    child::process sleeper = child::process::start(shell("exec sleep 1000"));
    EXPECT_TRUE(sleeper.wait_until_idle());
    child::process busy = child::process::start(shell("while :; do :; done"));
    EXPECT_FALSE(busy.wait_until_idle(short_wait));
    // In a pipeline exec replaces only the subshell of its own part, so the sleeping process is
    // not the child itself and must not count for it.
    child::process reader = child::process::start(shell("exec sleep 1000 | cat"));
    EXPECT_FALSE(reader.wait_until_idle(short_wait)) << "waiting for input is not a timer";
}

TEST(ChildProcess, OnlyTheDescriptorPassedOnIsOpenInTheChild)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);   // without close-on-exec: only the harness keeps them out
    // The parentheses confine the failed redirection, which could otherwise end the whole script.
    // If the read end is closed, as it should be, the condition fails and the if yields status 0;
    // if it is open, the script exits with 9.
    const std::string script = "echo passed >&" + std::to_string(fds[1]) + "; if (: <&" +
                               std::to_string(fds[0]) + ") 2>/dev/null; then exit 9; fi";
    child::launch how = shell(script);
    how.pass_fd = fds[1];
    child::process p = child::process::start(how);
    // Closed only after the start, since the child inherits it, and before the read, which would
    // otherwise block instead of meeting end of file if the child wrote nothing.
    close(fds[1]);
    const std::optional<child::ending> ending = p.wait();
    ASSERT_TRUE(ending.has_value());
    EXPECT_TRUE(ending->exited_with(0)) << p.err();
    char said[16] = {};
    EXPECT_EQ(read(fds[0], said, sizeof said - 1), 7);
    EXPECT_STREQ(said, "passed\n");
    close(fds[0]);
}

}   // namespace
