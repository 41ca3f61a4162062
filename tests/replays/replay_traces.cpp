// Golden replays: plays the committed sessions (tests/replays/*.session)
// through the game's own code on the null platform, with the real media, and
// compares what each did with its committed trace (*.trace beside it).
//   replay_traces --check <repository> <name>   plays <name>.session; on a difference
//                                               writes <name>.trace.received beside the trace,
//                                               prints the first changes, both sides, as a
//                                               unified diff and exits 1
//   replay_traces --print <repository> <name>   prints the trace of <name>.session
//   replay_traces --write <repository>          rewrites every trace, after an intended change,
//                                               and removes every .trace.received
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
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char *replays_folder = "tests/replays";
constexpr Uint32 steps_past_the_script = 200;   // then the player closes the window until it ends
constexpr unsigned time_limit_s = 120;
constexpr std::size_t diff_context = 3;           // unchanged lines shown around a change
constexpr std::size_t diff_run_shown = 10;        // removed, and added, lines shown of one run of changes
constexpr std::size_t diff_hunks_shown = 3;       // hunks shown before the rest is only counted
constexpr std::size_t diff_table_max = 1 << 22;   // line pairs compared; past that a change is shown whole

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
    fs::current_path(repository);   // out of the media copy, which Windows cannot remove while it is in use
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

fs::path received_file(const fs::path &repository, const std::string &name)
{
    return repository / replays_folder / (name + ".trace.received");
}

// A trace file's text: its header comment, then one line per pause.
std::string trace_text(const std::string &name, const std::vector<std::string> &lines)
{
    std::string text =
        "# What " + name + ".session does, one line per pause; rewritten by replay_traces --write.\n";
    for (const std::string &line : lines) {
        text += line + '\n';
    }
    return text;
}

std::vector<std::string> read_lines(std::istream &in)
{
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A trace file's lines, comments and all (none when there is no file).
std::vector<std::string> read_file_lines(const fs::path &file)
{
    std::ifstream in(file);
    return read_lines(in);
}

// A trace's pauses: its lines less the comments.
std::vector<std::string> pauses_of(const std::vector<std::string> &lines)
{
    std::vector<std::string> pauses;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(pauses),
                 [](const std::string &line) { return !line.starts_with("#"); });
    return pauses;
}

// One line of a line-by-line comparison: ' ' in both, '-' in the committed
// trace only, '+' in the played one only; with its line number in each (from 1).
struct diff_line {
    char op;
    std::size_t old_number;
    std::size_t new_number;
    const std::string *text;
};

// The shortest edit from `before` to `after`, line by line (a longest common
// subsequence); a change too large to compare pairwise is shown whole.
std::vector<diff_line> line_diff(const std::vector<std::string> &before,
                                 const std::vector<std::string> &after)
{
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
        ++tail;
    }
    const std::size_t n = before.size() - head - tail;
    const std::size_t m = after.size() - head - tail;
    // common[at(i, j)]: the longest common run of before[head+i..] and after[head+j..].
    const bool pairwise = (n + 1) * (m + 1) <= diff_table_max;
    std::vector<std::uint32_t> common(pairwise ? (n + 1) * (m + 1) : 0);
    const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
    for (std::size_t i = n; pairwise && i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            common[at(i, j)] = before[head + i] == after[head + j]
                                   ? common[at(i + 1, j + 1)] + 1
                                   : std::max(common[at(i + 1, j)], common[at(i, j + 1)]);
        }
    }
    std::vector<diff_line> lines;
    const auto keep = [&](std::size_t b, std::size_t a) { lines.push_back({' ', b + 1, a + 1, &before[b]}); };
    for (std::size_t k = 0; k < head; ++k) {
        keep(k, k);
    }
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n || j < m) {
        if (pairwise && i < n && j < m && before[head + i] == after[head + j]) {
            keep(head + i++, head + j++);
        } else if (i < n && (j == m || !pairwise || common[at(i + 1, j)] >= common[at(i, j + 1)])) {
            lines.push_back({'-', head + i + 1, head + j + 1, &before[head + i]});
            ++i;
        } else {
            lines.push_back({'+', head + i + 1, head + j + 1, &after[head + j]});
            ++j;
        }
    }
    for (std::size_t k = 0; k < tail; ++k) {
        keep(before.size() - tail + k, after.size() - tail + k);
    }
    return lines;
}

// The hunks of a comparison: [begin, end) ranges of its lines, each a run of
// changes with their context, runs closer than twice the context joined.
std::vector<std::pair<std::size_t, std::size_t>> hunks_of(const std::vector<diff_line> &lines)
{
    std::vector<std::pair<std::size_t, std::size_t>> hunks;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].op == ' ') {
            continue;
        }
        const std::size_t begin = k - std::min(k, diff_context);
        const std::size_t end = std::min(lines.size(), k + 1 + diff_context);
        if (!hunks.empty() && begin <= hunks.back().second) {
            hunks.back().second = end;
        } else {
            hunks.emplace_back(begin, end);
        }
    }
    return hunks;
}

// Prints the first `diff_run_shown` lines of one side ('-' removed, '+'
// added) of a run of changes, and a remark counting the rest; returns how
// many it printed.
std::size_t print_side(const std::vector<diff_line> &lines, std::size_t begin, std::size_t end, char side)
{
    std::size_t count = 0;
    for (std::size_t k = begin; k < end; ++k) {
        if (lines[k].op == side && count++ < diff_run_shown) {
            std::printf("%c%s\n", side, lines[k].text->c_str());
        }
    }
    if (count > diff_run_shown) {
        std::printf("\\ %zu more %s lines here\n", count - diff_run_shown, side == '-' ? "removed" : "added");
    }
    return std::min(count, diff_run_shown);
}

// Prints one hunk, [begin, end) of the comparison: its unchanged lines, and
// of each run of changes both sides, the removed lines before the added
// ones; returns how many changed lines it printed.
std::size_t print_hunk(const std::vector<diff_line> &lines, std::size_t begin, std::size_t end)
{
    std::size_t removed = 0;
    std::size_t added = 0;
    for (std::size_t k = begin; k < end; ++k) {
        removed += lines[k].op != '+' ? 1 : 0;
        added += lines[k].op != '-' ? 1 : 0;
    }
    std::printf("@@ -%zu,%zu +%zu,%zu @@\n", lines[begin].old_number, removed, lines[begin].new_number,
                added);
    std::size_t shown = 0;
    for (std::size_t k = begin; k < end;) {
        if (lines[k].op == ' ') {
            std::printf(" %s\n", lines[k++].text->c_str());
            continue;
        }
        std::size_t run_end = k;
        while (run_end < end && lines[run_end].op != ' ') {
            ++run_end;
        }
        shown += print_side(lines, k, run_end, '-') + print_side(lines, k, run_end, '+');
        k = run_end;
    }
    return shown;
}

// Prints the first hunks as a unified diff (every trace line begins with its
// frame or wait); returns how many changed lines it left out.
std::size_t print_first_changes(const std::vector<diff_line> &lines)
{
    const std::size_t changed = static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [](const diff_line &line) { return line.op != ' '; }));
    const std::vector<std::pair<std::size_t, std::size_t>> hunks = hunks_of(lines);
    std::size_t shown = 0;
    for (std::size_t h = 0; h < hunks.size() && h < diff_hunks_shown; ++h) {
        shown += print_hunk(lines, hunks[h].first, hunks[h].second);
    }
    return changed - shown;
}

// Writes what was played as <name>.trace.received and shows how it differs
// from the committed trace; approving the change is renaming the file.
void report_difference(const fs::path &repository, const std::string &name,
                       const std::vector<std::string> &played)
{
    const fs::path committed = trace_file(repository, name).lexically_normal();
    const fs::path received = received_file(repository, name).lexically_normal();
    const std::string text = trace_text(name, played);
    std::ofstream(received, std::ios::trunc) << text;
    std::istringstream in(text);
    const std::vector<std::string> after = read_lines(in);
    const std::vector<std::string> before = read_file_lines(committed);
    const std::vector<diff_line> lines = line_diff(before, after);
    const auto first =
        std::find_if(lines.begin(), lines.end(), [](const diff_line &l) { return l.op != ' '; });
    const std::string where = first == lines.end() ? "" : first->text->substr(0, first->text->find(':'));
    std::printf("%s: what the session does now differs from its trace, first at %s\n--- %s\n+++ %s\n",
                name.c_str(), where.empty() ? "the end" : where.c_str(), committed.string().c_str(),
                received.string().c_str());
    const std::size_t left_out = print_first_changes(lines);
    if (left_out > 0) {
        std::printf("... and %zu more changed lines: diff -u %s %s\n", left_out, committed.string().c_str(),
                    received.string().c_str());
    }
    std::printf("if the change is intended, approve it: mv %s %s\n", received.string().c_str(),
                committed.string().c_str());
}

int check(const fs::path &repository, const std::string &name)
{
    const std::vector<std::string> expected = pauses_of(read_file_lines(trace_file(repository, name)));
    const std::vector<std::string> actual = play(repository, session::load(session_file(repository, name)));
    if (actual.empty()) {
        std::fprintf(stderr, "%s: no trace played\n", name.c_str());
        return 1;
    }
    if (expected == actual) {
        fs::remove(received_file(repository, name));   // a leftover of an earlier difference
        std::printf("%s: %zu lines as expected\n", name.c_str(), actual.size());
        return 0;
    }
    report_difference(repository, name, actual);
    return 1;
}

int print(const fs::path &repository, const std::string &name)
{
    for (const std::string &line : play(repository, session::load(session_file(repository, name)))) {
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

// Runs `body` with SDL's video up, as the game's start-up finds it, before
// the session queues its first events; returns what `body` returns.
int with_video(const std::function<int()> &body)
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) < 0) {
        return 1;
    }
    const int status = body();
    SDL_Quit();
    return status;
}

// Each session in a process of its own, since start-up belongs to the
// process; SDL starts in the child only (sdl12-compat's SDL2 aborts in a
// child that inherited its descriptors).
bool write_one(const fs::path &repository, const std::string &name)
{
    child::process writer = child::process::run({}, [&] {
        return with_video([&] {
            const std::vector<std::string> lines =
                play(repository, session::load(session_file(repository, name)));
            std::ofstream out(trace_file(repository, name), std::ios::trunc);
            out << trace_text(name, lines);
            out.close();
            return !lines.empty() && !out.fail() ? 0 : 1;
        });
    });
    const std::optional<child::ending> ending = writer.wait();
    std::fputs(writer.err().c_str(), stderr);
    return ending && ending->exited_with(0);
}

// Removes every received trace whose session is gone.
void remove_orphaned_received(const fs::path &repository)
{
    constexpr std::string_view suffix = ".trace.received";
    std::vector<fs::path> orphans;
    for (const fs::directory_entry &entry : fs::directory_iterator(repository / replays_folder)) {
        const std::string file = entry.path().filename().string();
        if (file.ends_with(suffix) &&
            !fs::exists(session_file(repository, file.substr(0, file.size() - suffix.size())))) {
            orphans.push_back(entry.path());
        }
    }
    for (const fs::path &orphan : orphans) {
        fs::remove(orphan);
    }
}

// Rewrites every session's trace, and leaves no received trace behind.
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
        if (written) {
            fs::remove(received_file(repository, name));   // what it held is now the trace, or stale
        }
    }
    remove_orphaned_received(repository);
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
        return with_video([&] { return check(fs::absolute(args[1]), args[2]); });
    }
    if (args.size() == 3 && args[0] == "--print") {
        return with_video([&] { return print(fs::absolute(args[1]), args[2]); });
    }
    return usage();
}

}   // namespace

int main(int argc, char *argv[])
{
    use_headless_drivers();
    int status = 0;
    try {
        status = run({argv + 1, argv + argc});
    } catch (const std::exception &e) {
        std::fprintf(stderr, "replay_traces: %s\n", e.what());
        status = 1;
    }
    return status;
}
