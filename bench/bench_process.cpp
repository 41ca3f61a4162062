// Measures the real `demo` program as a process, on the real clock, with the
// probe (probe.cpp) preloaded:
//   bench_process startup [runs]        process start to the first menu picture, and its split
//   bench_process idle [seconds]        processor time per second on each screen, nobody at the keys
//   bench_process memory [seconds]      resident size over a long run of play in the scene, and the peak
#include "clock.h"
#include "game.h"
#include "headless.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Starts the program in the repository's root, headless, with the probe and
// the given extra environment; `times_fd` is handed down open when >= 0.
pid_t start_demo(const std::vector<std::string> &env, int times_fd = -1)
{
    const pid_t child = fork();
    if (child != 0) {
        return child;
    }
    std::filesystem::current_path(SOURCE_DIR);
    use_headless_drivers();
    setenv("LD_PRELOAD", PROBE_LIBRARY, 1);
    for (const std::string &entry : env) {
        putenv(strdup(entry.c_str()));
    }
    if (times_fd >= 0) {
        setenv("PROBE_TIMES_FD", std::to_string(times_fd).c_str(), 1);
    }
    if (std::freopen("/dev/null", "w", stderr) == nullptr) {
        _exit(126);
    }
    execl(DEMO_BINARY, DEMO_BINARY, static_cast<char *>(nullptr));
    _exit(127);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// ---------------------------------------------------------------------------

int startup(int runs)
{
    const int images = media_file_count(media_kind::picture);
    const int effects = media_file_count(media_kind::effect);
    const int tunes = media_file_count(media_kind::tune);
    const std::string images_loaded = std::to_string(images) + " images";
    const std::string effects_loaded = std::to_string(effects) + " effects";
    const std::string tunes_loaded = std::to_string(tunes) + " tunes";
    const std::vector<std::string> phases = {
        "to main",      "video subsystem", "audio subsystem", "window",     images_loaded,        "  loading",
        "  converting", "audio device",    effects_loaded,    tunes_loaded, "first menu picture", "total"};
    std::map<std::string, std::vector<double>> ms;
    for (int run = 0; run < runs; ++run) {
        int fds[2];
        if (pipe(fds) != 0) {
            return 1;
        }
        const long long forked = now_ns();
        const pid_t child = start_demo({}, fds[1]);
        close(fds[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "the program did not reach its menu (status %d)\n", status);
            return 1;
        }
        // Sum each step's spans; note where the program entered main.
        std::map<std::string, double> sum;
        std::map<std::string, long long> begun;
        std::map<std::string, int> count;
        long long main_entered = 0;
        long long last_tune = 0;
        long long first_picture = 0;
        std::istringstream lines(text);
        std::string phase;
        long long at = 0;
        while (lines >> phase >> at) {
            if (phase.ends_with("-begin")) {
                const std::string step = phase.substr(0, phase.size() - 6);
                begun[step] = at;
                if (step == "init-sdl" && main_entered == 0) {
                    main_entered = at;
                }
            } else if (begun.contains(phase)) {
                sum[phase] += static_cast<double>(at - begun[phase]) / 1e6;
                ++count[phase];
                last_tune = phase == "tune" ? at : last_tune;
            } else if (phase == "first-picture") {
                first_picture = at;
            }
        }
        if (count["image-load"] != images || count["effect"] != effects || count["tune"] != tunes) {
            std::fprintf(stderr, "unexpected start-up: %d images, %d effects, %d tunes\n",
                         count["image-load"], count["effect"], count["tune"]);
            return 1;
        }
        ms["to main"].push_back(static_cast<double>(main_entered - forked) / 1e6);
        ms["video subsystem"].push_back(sum["init-video"]);
        ms["audio subsystem"].push_back(sum["init-audio"]);
        ms["window"].push_back(sum["window"]);
        ms[images_loaded].push_back(sum["image-load"] + sum["image-convert"]);
        ms["  loading"].push_back(sum["image-load"]);
        ms["  converting"].push_back(sum["image-convert"]);
        ms["audio device"].push_back(sum["audio-device"]);
        ms[effects_loaded].push_back(sum["effect"]);
        ms[tunes_loaded].push_back(sum["tune"]);
        ms["first menu picture"].push_back(static_cast<double>(first_picture - last_tune) / 1e6);
        ms["total"].push_back(static_cast<double>(first_picture - forked) / 1e6);
    }
    std::printf("start-up of %d runs, milliseconds      median      min      max\n", runs);
    for (const std::string &p : phases) {
        const auto &v = ms[p];
        std::printf("  %-32s %9.2f %8.2f %8.2f\n", p.c_str(), median(v),
                    *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    }
    return 0;
}

// ---------------------------------------------------------------------------

// User plus system time of a process so far, and of its main thread alone, in seconds.
struct cpu_time {
    double process = 0;
    double main_thread = 0;
};

double stat_seconds(const std::string &path)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    std::vector<std::string> f;
    while (fields >> field) {
        f.push_back(field);
    }
    // After the name: state is field 3, utime 14 and stime 15 (1-based, of the whole line).
    const double ticks = std::stod(f.at(11)) + std::stod(f.at(12));
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

cpu_time cpu_of(pid_t pid)
{
    const std::string base = "/proc/" + std::to_string(pid);
    return {stat_seconds(base + "/stat"), stat_seconds(base + "/task/" + std::to_string(pid) + "/stat")};
}

long status_kib(pid_t pid, const char *field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(field)) {
            return std::stol(line.substr(std::strlen(field)));
        }
    }
    return -1;
}

// Ends the child by its pid and reports its peak resident size in KiB; -1,
// with a line on stderr, when the program had already ended by itself.
long stop(pid_t child)
{
    kill(child, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
        std::fprintf(stderr, "the program ended before it was stopped (status %d)\n", status);
        return -1;
    }
    return usage.ru_maxrss;
}

int idle(double seconds)
{
    std::printf("idle cost over %.0f s after 1 s to settle; processor seconds per second (%% of one core)\n",
                seconds);
    for (const char *screen : {"menu", "options", "scene"}) {
        const pid_t child = start_demo({std::string("PROBE_SCREEN=") + screen});
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const cpu_time before = cpu_of(child);
        const long long t0 = now_ns();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const cpu_time after = cpu_of(child);
        const double wall = static_cast<double>(now_ns() - t0) / 1e9;
        const long peak = stop(child);
        if (peak < 0) {
            return 1;
        }
        std::printf("  %-8s whole process %6.1f %%   main thread %6.1f %%   peak resident %ld KiB\n", screen,
                    100 * (after.process - before.process) / wall,
                    100 * (after.main_thread - before.main_thread) / wall, peak);
    }
    return 0;
}

int memory(double seconds)
{
    const pid_t child = start_demo({"PROBE_SCREEN=scene", "PROBE_PLAY=1"});
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long first = status_kib(child, "VmRSS:");
    long highest = first;
    long lowest = first;
    std::printf("resident size during %.0f s of play in the scene (KiB), sampled every 5 s:\n  %ld", seconds,
                first);
    const long long t0 = now_ns();
    int samples = 0;
    while (static_cast<double>(now_ns() - t0) / 1e9 < seconds) {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const long rss = status_kib(child, "VmRSS:");
        highest = std::max(highest, rss);
        lowest = std::min(lowest, rss);
        std::printf(++samples % 12 == 0 ? "\n  %ld" : " %ld", rss);
        std::fflush(stdout);
    }
    const long last = status_kib(child, "VmRSS:");
    const long peak = stop(child);
    if (peak < 0) {
        return 1;
    }
    std::printf("\n  after 2 s: %ld, at the end: %ld, lowest %ld, highest %ld, growth %ld KiB; "
                "peak resident (ru_maxrss) %ld KiB\n",
                first, last, lowest, highest, last - first, peak);
    return 0;
}

}   // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const double amount = argc > 2 ? std::atof(argv[2]) : 0;
    if (mode == "startup") {
        return startup(amount > 0 ? static_cast<int>(amount) : 20);
    }
    if (mode == "idle") {
        return idle(amount > 0 ? amount : 5);
    }
    if (mode == "memory") {
        return memory(amount > 0 ? amount : 60);
    }
    std::fprintf(stderr, "usage: %s startup [runs] | idle [seconds] | memory [seconds]\n", argv[0]);
    return 2;
}
