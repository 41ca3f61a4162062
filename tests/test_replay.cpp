// Determinism: the same key presses on the same frames give the same
// pictures and the same sounds, run after run.
#include "support/scene_test.h"

#include <map>
#include <set>
#include <string_view>

namespace {

struct key_event {
    SDLKey key;
    bool pressed;
};

// A busy session: running, a crouch into a super jump, strikes, a charged
// throw, turning in mid-air.
const std::multimap<Uint32, key_event> session = {
    {2, {SDLK_x, true}},      {30, {SDLK_x, false}},    {31, {SDLK_RIGHT, true}},
    {45, {SDLK_RIGHT, false}}, {46, {SDLK_DOWN, true}},  {75, {SDLK_x, true}},
    {75, {SDLK_RIGHT, true}},  {76, {SDLK_DOWN, false}}, {100, {SDLK_x, false}},
    {101, {SDLK_LEFT, true}},  {120, {SDLK_RIGHT, false}}, {121, {SDLK_LEFT, false}},
    {130, {SDLK_z, true}},     {175, {SDLK_z, false}},   {180, {SDLK_LEFT, true}},
    {181, {SDLK_x, true}},     {195, {SDLK_z, true}},    {196, {SDLK_z, false}},
    {220, {SDLK_x, false}},    {221, {SDLK_LEFT, false}},
};

// FNV-1a over the screen's pixels.
Uint64 screen_hash()
{
    Uint64 hash = 14695981039346656037ull;
    const auto *pixels = static_cast<const Uint8 *>(screen->pixels);
    for (int i = 0; i < screen->pitch * screen->h; ++i) {
        hash = (hash ^ pixels[i]) * 1099511628211ull;
    }
    return hash;
}

struct replay {
    std::vector<Uint64> pictures;
    std::vector<std::string> sounds;
};

using Replay = SceneTest;

replay play(scene_state &s)
{
    std::srand(1);
    fake::audio_log.clear();
    start_scene(s);
    replay result;
    for (Uint32 frame = 1; frame <= 300; ++frame) {
        const auto [first, last] = session.equal_range(frame);
        for (auto it = first; it != last; ++it) {
            it->second.pressed ? press(it->second.key) : release(it->second.key);
        }
        scene_frame(s);
        result.pictures.push_back(screen_hash());
    }
    result.sounds = fake::sounds_played();
    return result;
}

TEST_F(Replay, TheSameSessionGivesTheSamePicturesAndSounds)
{
    const replay first = play(s);
    const replay second = play(s);
    EXPECT_EQ(first.pictures, second.pictures);
    EXPECT_EQ(first.sounds, second.sounds);
    // The session really exercises the scene: many different pictures and
    // every kind of action sound.
    const std::set<Uint64> distinct(first.pictures.begin(), first.pictures.end());
    EXPECT_GT(distinct.size(), 150u);
    for (const std::string_view sound : {"gong", "jump", "superjump", "duck", "thud", "thwack", "charge"}) {
        EXPECT_NE(std::find(first.sounds.begin(), first.sounds.end(), sound), first.sounds.end()) << sound;
    }
}

} // namespace
