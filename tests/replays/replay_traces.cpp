// Golden replays: plays the committed sessions (tests/replays/*.session)
// through the game's own code on the null platform, with the real media, and
// compares what each did with its committed trace (*.trace beside it).
//   replay_traces --check <repository> <name>   plays <name>.session; on a difference
//                                               prints the first differing line and exits 1
//   replay_traces --print <repository> <name>   prints the trace of <name>.session
//   replay_traces --write <repository>          rewrites every trace, after an intended change
#include "child_process.h"
#include "fake_platform.h"
#include "game.h"
#include "headless.h"
#include "key_events.h"
#include "media_tree.h"
#include "session.h"
#include "trace.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char *replays_folder = "tests/replays";
constexpr Uint32 steps_past_the_script = 200;   // then the player closes the window until it ends
constexpr unsigned time_limit_s = 120;

// The folder start-up reads the media from: the repository itself, or a
// copy of its media that lacks the session's missing files.
class media_folder {
public:
    media_folder(const fs::path &repository, const std::vector<std::string> &missing) : path_(repository)
    {
        if (!missing.empty()) {
            copy_.emplace(repository, missing);
            path_ = copy_->root();
        }
    }

    const fs::path &path() const
    {
        return path_;
    }

private:
    fs::path path_;
    std::optional<media_tree> copy_;
};

// Plays a session in this process (start-up belongs to it) and returns its
// trace; an empty trace when the session never let the game end.
std::vector<std::string> play(const fs::path &repository, const session::script &script)
{
    alarm(time_limit_s);   // a session that hangs the game ends its process
    const media_folder media(repository, script.missing);
    fs::current_path(media.path());
    session::player player(script);
    bool overran = false;
    fake::on_delay = [&] {
        fake::delays.clear();
        fake::audio_log.clear();
        if (player.overrun(steps_past_the_script)) {
            overran = true;
            push_close_request();
            return;
        }
        player.next();
    };
    if (script.what == session::runs::program) {
        trace::start("wait", 1);
        player.start();
        fake::run_program();
    } else {
        setup(0, nullptr);
        trace::start("frame", 1);
        player.start();
        demoloop();
    }
    fake::on_delay = nullptr;
    std::vector<std::string> lines = trace::stop();
    if (overran) {
        std::fprintf(stderr, "the session did not end the %s\n",
                     script.what == session::runs::program ? "program" : "scene");
        lines.clear();
    }
    return lines;
}

fs::path session_file(const fs::path &repository, const std::string &name)
{
    return repository / replays_folder / (name + ".session");
}

fs::path trace_file(const fs::path &repository, const std::string &name)
{
    return repository / replays_folder / (name + ".trace");
}

std::vector<std::string> read_trace(const fs::path &file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("#")) {
            lines.push_back(line);
        }
    }
    return lines;
}

int check(const fs::path &repository, const std::string &name)
{
    const std::vector<std::string> expected = read_trace(trace_file(repository, name));
    const std::vector<std::string> actual = play(repository, session::load(session_file(repository, name)));
    if (expected.empty() || actual.empty()) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(),
                     expected.empty() ? "no trace to compare with" : "no trace played");
        return 1;
    }
    const auto [left, right] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    if (left == expected.end() && right == actual.end()) {
        std::printf("%s: %zu lines as expected\n", name.c_str(), actual.size());
        return 0;
    }
    std::printf(
        "%s: the first line that differs, named by its frame or wait\n  expected: %s\n  played:   %s\n",
        name.c_str(), left == expected.end() ? "(the end)" : left->c_str(),
        right == actual.end() ? "(the end)" : right->c_str());
    std::printf("after an intended change: replay_traces --write <repository>, and review the diff\n");
    return 1;
}

int print(const fs::path &repository, const std::string &name)
{
    for (const std::string &line : play(repository, session::load(session_file(repository, name)))) {
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

// Each session in a process of its own, since start-up belongs to the process.
bool write_one(const fs::path &repository, const std::string &name)
{
    child::process writer = child::process::run({}, [&] {
        const std::vector<std::string> lines =
            play(repository, session::load(session_file(repository, name)));
        bool written = false;
        {
            std::ofstream out(trace_file(repository, name), std::ios::trunc);
            out << "# What " << name
                << ".session does, one line per pause; rewritten by replay_traces --write.\n";
            for (const std::string &line : lines) {
                out << line << '\n';
            }
            out.close();
            written = !lines.empty() && !out.fail();
        }
        SDL_Quit();
        return written ? 0 : 1;
    });
    const std::optional<child::ending> ending = writer.wait();
    std::fputs(writer.err().c_str(), stderr);
    return ending && ending->exited_with(0);
}

int write_all(const fs::path &repository)
{
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(repository / replays_folder)) {
        if (entry.path().extension() == ".session") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    int failures = 0;
    for (const std::string &name : names) {
        const bool written = write_one(repository, name);
        std::printf("%s.trace %s\n", name.c_str(), written ? "written" : "NOT written");
        failures += written ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr, "usage: replay_traces --check|--print <repository> <name> | --write <repository>\n");
    return 2;
}

int run(const std::vector<std::string> &args)
{
    if (args.size() == 2 && args[0] == "--write") {
        return write_all(fs::absolute(args[1]));
    }
    if (args.size() == 3 && args[0] == "--check") {
        return check(fs::absolute(args[1]), args[2]);
    }
    if (args.size() == 3 && args[0] == "--print") {
        return print(fs::absolute(args[1]), args[2]);
    }
    return usage();
}

}   // namespace

int main(int argc, char *argv[])
{
    use_headless_drivers();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) < 0) {   // up before the first events are queued
        return 1;
    }
    int status = 0;
    try {
        status = run({argv + 1, argv + argc});
    } catch (const std::exception &e) {
        std::fprintf(stderr, "replay_traces: %s\n", e.what());
        status = 1;
    }
    SDL_Quit();
    return status;
}
