// The cost of the scene's busiest frames with the real pictures, the pacing
// taken out (the null platform's clock makes SDL_Delay free), beside the cost
// of the bare SDL work the same frame asks for: the fill, every blit the frame
// made (38 blocks, the hero, the projectile, the sparkles), and the flip.
//
//   bench_frame                    Google Benchmark run, then the ratios
//   bench_frame --count N          N frames of each kind, marked for callgrind
//                                  (see bench/README.md and callgrind-frame.sh)
#include "fake_platform.h"
#include "game.h"
#include "headless.h"

#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
// Without valgrind the --count run sets no markers (callgrind-frame.sh needs valgrind anyway).
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) static_cast<void>(name)
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// One busy moment of the scene: the record and the sparkle table just before its frame.
struct moment {
    scene_state record;
    std::array<sparkle_slot, sparkle_slots> sparkles;
};

// Twelve live sparkles in the sky and along the floor.
std::array<sparkle_slot, sparkle_slots> twelve_sparkles()
{
    std::array<sparkle_slot, sparkle_slots> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int n = static_cast<int>(i);
        table[i] = {10 - n % 3, 60 + 45 * n, 200 + 17 * (n % 5)};
    }
    return table;
}

// Running right along the floor on a footstep frame, a projectile in flight.
moment running()
{
    moment m{};
    start_scene(m.record);
    scene_state &s = m.record;
    s.player_x = 240;
    s.player_y = 384;
    s.key_right = SDL_KEYDOWN;
    s.idle_timer = 200;
    s.frame_count = 12 * 1000 + 2;   // the frame about to run is a footstep frame
    s.shot_active = true;
    s.shot_x = 320;
    s.shot_y = 404;
    s.shot_dx = 16;
    m.sparkles = twelve_sparkles();
    return m;
}

// Holding a charged strike on a flash frame, a projectile in flight.
moment charging()
{
    moment m = running();
    scene_state &s = m.record;
    s.key_right = SDL_KEYUP;
    s.key_strike = SDL_KEYDOWN;
    s.strike_frame = 6;
    s.charge_time = 40;
    s.frame_count = 4 * 3000 + 3;   // the frame about to run flashes
    m.sparkles[11].ttl = 0;         // the flash's sparkle makes twelve
    return m;
}

void run_frame(const moment &m, scene_state &s)
{
    s = m.record;
    sparkle = m.sparkles;
    std::srand(1);
    scene_frame(s);
    fake::delays.clear();
    fake::audio_log.clear();
}

// The same frame as bare SDL calls: what it draws, where, from what, as
// recorded from a run of the real frame.
struct blit {
    SDL_Surface *picture;
    SDL_Rect source;
    bool whole;
    Sint16 x, y;
};

std::vector<blit> draw_list(const moment &m)
{
    std::vector<blit> list;
    fake::on_blit = [&list](SDL_Surface *picture, const SDL_Rect *source, Sint16 x, Sint16 y) {
        list.push_back({picture, source != nullptr ? *source : SDL_Rect{}, source == nullptr, x, y});
    };
    scene_state s;
    run_frame(m, s);
    fake::on_blit = nullptr;
    return list;
}

void bare_frame(const std::vector<blit> &list)
{
    SDL_FillRect(screen, nullptr, color_grey);
    for (const blit &b : list) {
        SDL_Rect dest{b.x, b.y, 0, 0};
        SDL_Rect source = b.source;
        SDL_UpperBlit(b.picture, b.whole ? nullptr : &source, screen, &dest);
    }
    SDL_Flip(screen);
}

// Each moment must really be as busy as its name says.
bool busy_as_named(const std::string &name, const moment &m)
{
    scene_state s;
    s = m.record;
    sparkle = m.sparkles;
    std::srand(1);
    fake::audio_log.clear();
    scene_frame(s);
    const auto live =
        std::count_if(sparkle.begin(), sparkle.end(), [](const sparkle_slot &p) { return p.ttl > 0; });
    const std::string sound = name == "running" ? "play thud" : "play charge";
    const bool played =
        std::find(fake::audio_log.begin(), fake::audio_log.end(), sound) != fake::audio_log.end();
    const bool ok = played && live == 12 && s.shot_active;
    if (!ok) {
        std::fprintf(stderr, "%s: %s %s, %ld sparkles live, projectile %s\n", name.c_str(), sound.c_str(),
                     played ? "played" : "missing", static_cast<long>(live),
                     s.shot_active ? "flying" : "gone");
    }
    fake::audio_log.clear();
    fake::delays.clear();
    return ok;
}

const std::map<std::string, moment (*)()> moments = {{"running", running}, {"charging", charging}};

void BM_SceneFrame(benchmark::State &state, moment (*make)())
{
    const moment m = make();
    scene_state s;
    for (auto _ : state) {
        run_frame(m, s);
    }
    benchmark::DoNotOptimize(s);
}

void BM_BareSdlFrame(benchmark::State &state, moment (*make)())
{
    const std::vector<blit> list = draw_list(make());
    for (auto _ : state) {
        bare_frame(list);
    }
}

BENCHMARK_CAPTURE(BM_SceneFrame, running, running)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BareSdlFrame, running, running)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SceneFrame, charging, charging)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BareSdlFrame, charging, charging)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration, to print the ratios at the end.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> per_iteration;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.repetitions <= 1) {
                per_iteration[run.benchmark_name()] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                std::string name = run.benchmark_name();
                name.resize(name.size() - std::strlen("_median"));
                per_iteration[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// N frames of each kind between callgrind's markers: the dumps hold exact
// instruction counts, undisturbed by the machine's load.
int count_instructions(int frames)
{
    for (const auto &[name, make] : moments) {
        const moment m = make();
        const std::vector<blit> list = draw_list(m);
        scene_state s;
        run_frame(m, s);   // warm every cache and lazy table first
        bare_frame(list);
        CALLGRIND_ZERO_STATS;
        for (int i = 0; i < frames; ++i) {
            run_frame(m, s);
        }
        CALLGRIND_DUMP_STATS_AT(("scene " + name).c_str());
        for (int i = 0; i < frames; ++i) {
            bare_frame(list);
        }
        CALLGRIND_DUMP_STATS_AT(("bare " + name).c_str());
    }
    std::printf("%d frames of each kind counted\n", frames);
    return 0;
}

}   // namespace

int main(int argc, char **argv)
{
    use_headless_drivers();
    std::filesystem::current_path(SOURCE_DIR);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) < 0) {
        return 1;
    }
    // Every way out closes the library first: on sdl12-compat a thread of the
    // library's own still runs, and exiting under it crashes now and then.
    std::atexit(SDL_Quit);
    setup(argc, argv);
    fake::delays.reserve(16);
    fake::audio_log.reserve(64);
    fake::music_playing = true;

    for (const auto &[name, make] : moments) {
        if (!busy_as_named(name, make())) {
            return 1;
        }
    }
    if (argc == 3 && std::strcmp(argv[1], "--count") == 0) {
        return count_instructions(std::atoi(argv[2]));
    }
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto &[name, make] : moments) {
        const auto scene = reporter.per_iteration.find("BM_SceneFrame/" + name);
        const auto bare = reporter.per_iteration.find("BM_BareSdlFrame/" + name);
        if (scene != reporter.per_iteration.end() && bare != reporter.per_iteration.end()) {
            std::printf("%-9s scene frame / bare SDL work = %.3f\n", name.c_str(),
                        scene->second / bare->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
