// Stopping the long scripts (./check, scripts/web-check,
// scripts/windows-check, .ci/run, scripts/fresh-machine-check) stops
// everything they started: each case runs the real script in a checkout of
// its own whose slow commands are stand-ins that work until they are
// stopped, each with a helper in a process group of its own (as a test's X
// server is). Once a stand-in is at work, the script, or its whole process
// group, is sent SIGINT or SIGTERM; it must end with 130 or 143 and leave no
// stand-in running, no temporary folder and no fresh system's folder behind.
// A second ./check in the same checkout waits for the first.
#include "support/child_process.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr auto poll_period = std::chrono::milliseconds(50);

// A stand-in command: it notes that it is at work (with its arguments), starts
// a helper in a process group of its own, and waits for it.
constexpr const char *stand_in = R"(#!/bin/sh
perl -e 'setpgrp(0, 0); sleep 1000' "$0" &
echo "$0 $*" >>"$(dirname "$0")/../at-work"
wait
)";

struct stop_case {
    const char *name;
    const char *script;               // relative to the checkout, with its arguments
    std::vector<const char *> slow;   // the commands stood in for
    int signal;
    bool to_group;                  // to the script's process group, not to it alone
    bool inherits_sigint_ignored;   // started as a background job of another script is
    bool needs_root;
};

void PrintTo(const stop_case &c, std::ostream *os)
{
    *os << c.script << ", " << strsignal(c.signal) << (c.to_group ? " to its group" : " to it alone");
}

std::string slurp(const fs::path &file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of a file (none when it does not exist).
std::vector<std::string> lines_of(const fs::path &file)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Every file and folder under `folder`, by its path inside it.
std::vector<std::string> files_under(const fs::path &folder)
{
    std::vector<std::string> found;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder)) {
        found.push_back(fs::relative(entry.path(), folder).string());
    }
    return found;
}

// The processes, zombies aside, whose command line names `text`.
std::vector<std::string> processes_naming(const std::string &text)
{
    std::vector<std::string> found;
    for (const fs::directory_entry &entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(getpid())) {
            continue;
        }
        std::string stat = slurp(entry.path() / "stat");
        const std::size_t end_of_name = stat.rfind(')');
        if (end_of_name == std::string::npos || stat.substr(end_of_name + 2, 1) == "Z") {
            continue;
        }
        std::string command = slurp(entry.path() / "cmdline");
        for (char &c : command) {
            c = c == '\0' ? ' ' : c;
        }
        if (command.find(text) != std::string::npos) {
            found.push_back(pid + ": " + command);
        }
    }
    return found;
}

// Waits until `ready` holds, or the child ends, or the harness's patience runs out.
template <typename Condition>
bool wait_for(child::process &p, Condition ready)
{
    const auto deadline = std::chrono::steady_clock::now() + child::patience;
    while (!ready()) {
        if (p.ended() || std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(poll_period);
    }
    return true;
}

// A checkout of the long scripts alone, in a folder of the test's own, whose
// slow commands are stand-ins; removed with everything in it.
class scratch_checkout {
public:
    explicit scratch_checkout(const std::vector<const char *> &slow)
    {
        std::string pattern = (fs::temp_directory_path() / "stopping-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("no temporary folder");
        }
        folder_ = pattern;
        fs::create_directories(root() / ".ci");
        fs::create_directories(folder_ / "bin");
        fs::create_directories(temporary());
        fs::create_directories(workspace());
        for (const char *file : {"check", "scripts", ".ci/run"}) {
            fs::copy(fs::path(test_paths::source_dir) / file, root() / file, fs::copy_options::recursive);
        }
        for (const char *command : slow) {
            const fs::path path = stand_ins() / command;
            std::ofstream(path) << stand_in;
            fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
        }
    }
    scratch_checkout(const scratch_checkout &) = delete;
    scratch_checkout &operator=(const scratch_checkout &) = delete;
    ~scratch_checkout()
    {
        fs::remove_all(folder_);
    }

    // Starts `command` (a script of the checkout and its arguments) there, with the stand-ins first on PATH.
    child::process start(const std::string &command, bool inherits_sigint_ignored = false) const
    {
        child::launch how;
        how.argv = {"/bin/sh", "-c",
                    std::string(inherits_sigint_ignored ? "trap '' INT; " : "") + "exec ./" + command};
        how.folder = root();
        how.set["PATH"] = stand_ins().string() + ":" + std::getenv("PATH");
        how.set["TMPDIR"] = temporary().string();
        how.set["FRESH_MACHINE_CACHE"] = (folder_ / "cache").string();
        how.set["XDG_CACHE_HOME"] = (folder_ / "user-cache").string();   // the Windows libraries
        how.set["FRESH_MACHINE_WORKSPACE"] = workspace().string();
        how.set["JOBS"] = "1";
        return child::process::start(how);
    }

    fs::path root() const
    {
        return folder_ / "checkout";
    }
    fs::path stand_ins() const
    {
        return folder_ / "bin";
    }
    fs::path temporary() const
    {
        return folder_ / "tmp";
    }
    // Where the fresh systems are made.
    fs::path workspace() const
    {
        return folder_ / "fresh";
    }
    // What the stand-ins were started with, one a line, in order.
    std::vector<std::string> at_work() const
    {
        return lines_of(folder_ / "at-work");
    }

private:
    fs::path folder_;
};

class Stopping : public ::testing::TestWithParam<stop_case> {};

TEST_P(Stopping, EndsEverythingItStartedAndLeavesNothingBehind)
{
    const stop_case &c = GetParam();
    if (c.needs_root && geteuid() != 0) {
        GTEST_SKIP() << c.script << " needs root (debootstrap and chroot)";
    }
    const scratch_checkout checkout(c.slow);
    child::process script = checkout.start(c.script, c.inherits_sigint_ignored);
    ASSERT_TRUE(wait_for(script, [&] { return !checkout.at_work().empty(); }))
        << "no stand-in started; the script said:\n"
        << script.out() << script.err();

    if (c.to_group) {
        ASSERT_EQ(kill(-script.pid(), c.signal), 0);
    } else {
        ASSERT_TRUE(script.send(c.signal));
    }
    const std::optional<child::ending> ending = script.wait();
    ASSERT_TRUE(ending.has_value()) << "it did not end";
    EXPECT_TRUE(ending->exited_with(c.signal == SIGINT ? 130 : 143)) << ending->describe() << "\n"
                                                                     << script.err();

    EXPECT_EQ(processes_naming(checkout.stand_ins().string()), std::vector<std::string>{}) << "still running";
    EXPECT_TRUE(fs::is_empty(checkout.temporary())) << "a temporary folder was left behind";
    EXPECT_EQ(files_under(checkout.workspace()), std::vector<std::string>{})
        << "a fresh system's folder was left behind; the script said:\n"
        << script.out() << script.err();
}

constexpr bool alone = false;
constexpr bool group = true;
constexpr bool plain = false;
constexpr bool ignoring = true;
constexpr bool any_user = false;
constexpr bool root_only = true;

const std::vector<const char *> style_checkers = {"clang-format", "shellcheck"};
const std::vector<const char *> source_fetch = {"apt-get"};
const std::vector<const char *> bootstrap = {"debootstrap"};
const std::vector<const char *> cross_sources = {"x86_64-w64-mingw32-gcc", "apt-get"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Scripts, Stopping, ::testing::Values(
    stop_case{"check_term", "check", style_checkers, SIGTERM, alone, plain, any_user},
    stop_case{"check_int", "check", style_checkers, SIGINT, alone, plain, any_user},
    stop_case{"check_term_to_group", "check", style_checkers, SIGTERM, group, plain, any_user},
    stop_case{"check_int_to_group", "check", style_checkers, SIGINT, group, plain, any_user},
    stop_case{"check_int_from_background", "check", style_checkers, SIGINT, group, ignoring, any_user},
    stop_case{"web_check_term", "scripts/web-check", source_fetch, SIGTERM, alone, plain, any_user},
    stop_case{"web_check_int_to_group", "scripts/web-check", source_fetch, SIGINT, group, ignoring, any_user},
    stop_case{"windows_check_term", "scripts/windows-check", cross_sources, SIGTERM, alone, plain, any_user},
    stop_case{"windows_check_int_to_group", "scripts/windows-check", cross_sources, SIGINT, group, ignoring, any_user},
    stop_case{"ci_run_term", ".ci/run", bootstrap, SIGTERM, alone, plain, root_only},
    stop_case{"ci_run_int_to_group", ".ci/run", bootstrap, SIGINT, group, ignoring, root_only},
    stop_case{"fresh_machine_term", "scripts/fresh-machine-check bookworm", bootstrap, SIGTERM, alone, plain,
              root_only},
    stop_case{"fresh_machine_int_to_group", "scripts/fresh-machine-check trixie", bootstrap, SIGINT, group, ignoring,
              root_only}),
    [](const ::testing::TestParamInfo<stop_case> &info) { return std::string(info.param.name); });
// clang-format on

TEST(OneCheckAtATime, ASecondCheckInTheSameCheckoutSaysSoAndWaitsForTheFirst)
{
    const scratch_checkout checkout(style_checkers);
    child::process first = checkout.start("check");
    ASSERT_TRUE(wait_for(first, [&] { return checkout.at_work().size() == 1; })) << first.err();

    child::process second = checkout.start("check");
    ASSERT_TRUE(wait_for(second, [&] {
        return second.err().find("another ./check is running") != std::string::npos;
    })) << second.err();
    EXPECT_EQ(checkout.at_work().size(), 1u) << "the second went on beside the first";

    ASSERT_TRUE(first.send(SIGTERM));
    ASSERT_TRUE(first.wait().has_value());
    ASSERT_TRUE(wait_for(second, [&] { return checkout.at_work().size() == 2; }))
        << "the second did not go on once the first had ended:\n"
        << second.err();
    ASSERT_TRUE(second.send(SIGTERM));
    const std::optional<child::ending> ending = second.wait();
    ASSERT_TRUE(ending.has_value());
    EXPECT_TRUE(ending->exited_with(143)) << ending->describe();
}

}   // namespace
