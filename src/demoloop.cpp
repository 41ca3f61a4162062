// The demo scene: the level, the hero's controls and animation, the sparkles
// and the projectile, run frame by frame; and the sound helpers every screen uses.
//
// A frame runs these phases in order:
//   1 frame start        2 event intake        3 projectile flight
//   4 background, level  5 walk or stand       6 crouch, jump, strike
//   7 vertical motion    8 hero and projectile 9 sparkles
//  10 flip, pacing, music
// Each picture choice in phases 5 and 6 replaces the one before it, which gives
// strike over fall over jump over crouch over run or idle.
#include "game.h"

#include <climits>
#include <cstdlib>

// ---------------------------------------------------------------------------
// The level
// ---------------------------------------------------------------------------

// clang-format off
const std::array<map_row, map_rows> map = {{
    {"...................."},
    {"...................."},
    {"...................."},
    {"...................."},
    {"...................."},
    {"...................."},
    {"...................."},
    {"...................."},
    {"...................."},
    {"...................."},
    {"...#................"},
    {"...#...........#...."},
    {"...#####......###..."},
    {"...#...#.....#####.."},
    {"####################"},
}};
// clang-format on

std::array<sparkle_slot, sparkle_slots> sparkle;

namespace {

constexpr char solid_cell = '#';
// Block pictures stand this much higher than the cells they collide as.
constexpr int block_lift = 8;

// The side probes test the body box's top row and this one, one step ahead:
// on the right just past the far edge of the box, on the left at the box's
// new left column.
constexpr int middle_row = body_height / 2;
constexpr int right_probe = body_width + walk_step;
constexpr int left_probe = -walk_step;

// Rise and fall pictures.
constexpr int last_rising_jump_frame = 3;
constexpr int falling_jump_frame = 4;

// Crouching.
constexpr int last_crouch_frame = 3;
constexpr int rising_crouch_frame = 4;
constexpr int crouch_sparkle_reach = 8;   // px either side of the picture's centre line

// Striking: wind-up 0..5, hold 6, follow-through 7..9.
constexpr int hold_strike_frame = 6;
constexpr int first_swing_frame = 7;
constexpr int last_swing_frame = 9;

// The run cycle's pictures.
constexpr Uint32 run_pictures = 6;

// Idle pictures: one slow cycle in five shows the eyes closed.
constexpr int eyes_open_frame = 0;
constexpr int breathing_frame = 1;
constexpr int eyes_closed_frame = 2;

// The projectile.
constexpr int shot_launch_right = 21;
constexpr int shot_launch_left = -37;
constexpr int shot_launch_height = 20;

// Sparkles.
constexpr int sparkle_size = 8;
constexpr int sparkle_pictures = 4;

// Where each kind of picture lies relative to the body box, by facing.
using offsets = std::array<int, facings>;
constexpr offsets column_offsets = {0, 0};        // idle: exactly the body column
constexpr offsets centred_offsets = {-16, -16};   // run, crouch, jump, fall: 64 wide
constexpr offsets strike_offsets = {0, -48};      // 80 wide, swinging away from the body
constexpr offsets charge_offsets = {0, -12};      // 44 wide

// ---------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------

bool held(Uint8 key)
{
    return key == SDL_KEYDOWN;
}
bool up(Uint8 key)
{
    return key == SDL_KEYUP;
}
bool airborne(const scene_state &s)
{
    return s.jumping || s.falling;
}

// Adds one to a frame counter that must never overflow, however long a key is held.
void count_up(int &counter)
{
    if (counter < INT_MAX) {
        ++counter;
    }
}

// Blits a whole picture with its top-left corner at (x, y), narrowed to the
// rectangle's 16-bit coordinates; the library clips at the screen's edges.
void blit_at(SDL_Surface *picture, SDL_Rect *source, int x, int y)
{
    SDL_Rect dest{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_UpperBlit(picture, source, screen, &dest);
}

// The row of pixels just below the body box, under its left column and one past its right.
bool support_blocked(const scene_state &s)
{
    const int below = s.player_y + body_height;
    return bump(s.player_x, below) || bump(s.player_x + body_width, below);
}

// The box's top row and middle row at column x.
bool side_blocked(int x, int y)
{
    return bump(x, y) || bump(x, y + middle_row);
}

void show(scene_state &s, SDL_Surface *picture, const offsets &where)
{
    s.sprite = picture;
    s.draw_offset = where;
}

// Left edge of the present picture as drawn.
int picture_x(const scene_state &s)
{
    return s.player_x + s.draw_offset[static_cast<std::size_t>(s.facing)];
}

std::size_t facing_of(const scene_state &s)
{
    return static_cast<std::size_t>(s.facing);
}

std::size_t to_index(int number)
{
    return static_cast<std::size_t>(number);
}

// ---------------------------------------------------------------------------
// Key reactions, run as each event arrives
// ---------------------------------------------------------------------------

// X pressed: judged by the support probe alone, so a press also counts in
// mid-air while a support point happens to lie inside a block.
void start_jump(scene_state &s)
{
    if (!support_blocked(s)) {
        return;
    }
    s.jumping = true;
    s.jump_frame = 0;
    if (s.crouch_time >= superjump_crouch) {
        s.vel_y = superjump_speed;
        s.superjump = true;
        playsound(snd_superjump);
    } else {
        s.vel_y = jump_speed;
        playsound(snd_jump);
    }
}

// X released: a rise stops where it is and turns into a fall.
void cut_jump(scene_state &s)
{
    if (!s.jumping) {
        return;
    }
    s.jumping = false;
    s.superjump = false;
    s.falling = true;
    s.vel_y = 0;
}

void duck(const scene_state &s)
{
    if (!airborne(s) && up(s.key_strike)) {
        playsound(snd_duck);
    }
}

void launch_shot(scene_state &s)
{
    s.shot_active = true;
    s.shot_y = s.player_y + shot_launch_height;
    if (s.facing == facing_right) {
        s.shot_x = s.player_x + shot_launch_right;
        s.shot_dx = shot_speed;
    } else {
        s.shot_x = s.player_x + shot_launch_left;
        s.shot_dx = -shot_speed;
    }
}

// Z released: a charged strike throws the projectile; every release ends the charge.
void release_strike(scene_state &s)
{
    if (s.charge_time > charged_after) {
        launch_shot(s);
    }
    s.charge_time = 0;
}

// The key's binding says what it does here (key_bindings, game.h).
void react_to_key(scene_state &s, SDLKey key, Uint8 type)
{
    const bool pressed = type == SDL_KEYDOWN;
    switch (scene_binding(key)) {
    case scene_input::leave:
        if (pressed) {
            s.quit = true;
        }
        break;
    case scene_input::left:
        s.key_left = type;
        if (pressed) {
            s.facing = facing_left;
        }
        break;
    case scene_input::right:
        s.key_right = type;
        if (pressed) {
            s.facing = facing_right;
        }
        break;
    case scene_input::jump:
        if (pressed) {
            start_jump(s);
        } else {
            cut_jump(s);
        }
        break;
    case scene_input::crouch:
        s.key_down = type;
        if (pressed) {
            duck(s);
        } else {
            s.crouch_time = 0;
        }
        break;
    case scene_input::strike:
        s.key_strike = type;
        if (!pressed) {
            release_strike(s);
        }
        break;
    case scene_input::none:
        break;
    }
}

// Phase 2: drain the queue; every reaction happens at once, in queue order.
void take_events(scene_state &s)
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            s.quit = true;
        } else if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
            react_to_key(s, event.key.keysym.sym, event.type);
        }
    }
}

// ---------------------------------------------------------------------------
// Phase 3 and 8: the projectile
// ---------------------------------------------------------------------------

void fly_shot(scene_state &s)
{
    if (!s.shot_active) {
        return;
    }
    s.shot_x += s.shot_dx;
    if (s.shot_x > screen->w) {
        s.shot_active = false;
    }
    if (s.shot_x < -img_projectile[facing_right][0]->w) {
        s.shot_active = false;
    }
}

// Drawn from the hero's present facing, alternating with the scene's counter.
void draw_shot(const scene_state &s)
{
    if (!s.shot_active) {
        return;
    }
    const std::size_t picture = (s.frame_count & shot_picture_bit) != 0 ? 1 : 0;
    blit_at(img_projectile[facing_of(s)][picture], nullptr, s.shot_x, s.shot_y);
}

// ---------------------------------------------------------------------------
// Phase 4: background and level
// ---------------------------------------------------------------------------

// Bottom row first, so where two blocks' pictures overlap, the higher block is
// drawn over the lifted top face of the block below it.
void draw_level()
{
    SDL_FillRect(screen, nullptr, color_grey);
    for (int row = map_rows - 1; row >= 0; --row) {
        for (int column = 0; column < map_columns; ++column) {
            if (map[to_index(row)][to_index(column)] == solid_cell) {
                blit_at(img_blocks, nullptr, column * tile_size, row * tile_size - block_lift);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Phase 5: walk or stand
// ---------------------------------------------------------------------------

// Chooses the run picture by the frame counter, and plays the footstep on its beat.
void show_run(scene_state &s)
{
    const Uint32 picture = (s.frame_count / run_picture_frames) % run_pictures;
    show(s, img_run[facing_of(s)][picture], centred_offsets);
    if (s.frame_count % footstep_period == footstep_phase) {
        playsound(snd_thud);
    }
}

// Right wins when both arrows are held; a blocked right step falls back to a left one.
void step_sideways(scene_state &s)
{
    if (held(s.key_right) && !side_blocked(s.player_x + right_probe, s.player_y)) {
        s.player_x += walk_step;
    } else if (held(s.key_left) && !side_blocked(s.player_x + left_probe, s.player_y)) {
        s.player_x -= walk_step;
    }
    if (s.player_x > screen->w - body_width) {
        s.player_x = screen->w - body_width;
    } else if (s.player_x < 0) {
        s.player_x = 0;
    }
}

// Chooses the idle picture. Fresh from walking the hero breathes quickly;
// later it rests for 64 frames, eyes open (or, one time in five, closed: a
// random draw, kept in blink_frame), then breathes in for 64.
void show_idle(scene_state &s)
{
    int picture = 0;
    if (s.idle_timer > walked_lately) {
        picture = static_cast<int>((s.frame_count / fast_idle_frames) % 2);
    } else if ((s.frame_count & slow_idle_half) != 0) {
        s.blink_frame = -1;
        picture = breathing_frame;
    } else {
        if (s.blink_frame == -1) {
            s.blink_frame = std::rand() % blink_odds < blink_hits ? eyes_closed_frame : eyes_open_frame;
        }
        picture = s.blink_frame;
    }
    show(s, img_idle[facing_of(s)][to_index(picture)], column_offsets);
}

void walk_or_stand(scene_state &s)
{
    s.draw_offset = {0, 0};
    const bool arrow_held = held(s.key_right) || held(s.key_left);
    const bool may_walk = arrow_held && (airborne(s) || (up(s.key_down) && up(s.key_strike)));
    if (may_walk) {
        if (!airborne(s)) {
            show_run(s);
        }
        step_sideways(s);
        if (s.idle_timer < idle_timer_ceiling) {
            ++s.idle_timer;
        }
    } else {
        if (s.idle_timer > INT_MIN) {
            --s.idle_timer;
        }
        show_idle(s);
    }
}

// ---------------------------------------------------------------------------
// Phase 6: crouch, jump and fall pictures, crouch time, strike
// ---------------------------------------------------------------------------

// Down held: chooses the crouch picture, advances crouch_frame, and after a
// long crouch adds a sparkle at the feet. Down up: the rise picture once.
void show_crouch(scene_state &s)
{
    if (held(s.key_down)) {
        show(s, img_crouch[facing_of(s)][to_index(s.crouch_frame)], centred_offsets);
        if (s.frame_count % crouch_cadence == 0 && s.crouch_frame < last_crouch_frame) {
            ++s.crouch_frame;
        }
        if (s.crouch_time > crouch_sparkle_after) {
            const int spread = std::rand() % (2 * crouch_sparkle_reach + 1);
            add_sparkle(picture_x(s) + s.sprite->w / 2 - crouch_sparkle_reach + spread,
                        s.player_y + s.sprite->h);
        }
    } else {
        if (s.crouch_frame > 0) {
            show(s, img_crouch[facing_of(s)][rising_crouch_frame], centred_offsets);
        }
        s.crouch_frame = 0;
    }
}

// Chooses the rise picture and advances jump_frame; a super jump also trails
// one sparkle from the picture's centre every rising frame.
void show_jump(scene_state &s)
{
    if (!s.jumping) {
        return;
    }
    show(s, img_jump[facing_of(s)][to_index(s.jump_frame)], centred_offsets);
    if (s.frame_count % jump_cadence == 0 && s.jump_frame < last_rising_jump_frame) {
        ++s.jump_frame;
    }
    if (s.superjump) {
        add_sparkle(picture_x(s) + s.sprite->w / 2, s.player_y + s.sprite->h / 2);
    }
}

void show_fall(scene_state &s)
{
    if (s.falling) {
        show(s, img_jump[facing_of(s)][falling_jump_frame], centred_offsets);
    }
}

// Only crouching on the ground with the strike key up builds up to a super jump.
void count_crouch(scene_state &s)
{
    if (held(s.key_down) && !airborne(s)) {
        count_up(s.crouch_time);
        if (!up(s.key_strike)) {
            s.crouch_time = 0;
        }
    } else {
        s.crouch_time = 0;
    }
}

// Once charged, one frame in four flashes with a sound and a sparkle.
void charge_flash(scene_state &s)
{
    const std::size_t facing = facing_of(s);
    s.draw_offset[facing_left] = charge_offsets[facing_left];
    playsound(snd_charge);
    s.sprite = img_strike_charge[facing];
    const int dy = std::rand() % s.sprite->h;
    const int dx = std::rand() % s.sprite->w;
    add_sparkle(picture_x(s) + dx, s.player_y + dy);
}

// Strike key held: wind up, then hold and charge. A press during the
// follow-through is cancelled; the key must be pressed again afterwards.
void strike_held(scene_state &s)
{
    if (!held(s.key_strike)) {
        return;
    }
    show(s, img_strike[facing_of(s)][to_index(s.strike_frame)], strike_offsets);
    if (s.strike_frame < hold_strike_frame) {
        ++s.strike_frame;
    } else if (s.strike_frame > hold_strike_frame) {
        s.key_strike = SDL_KEYUP;
    } else {
        count_up(s.charge_time);
        if (s.charge_time > charged_after && s.frame_count % flash_cadence == 0) {
            charge_flash(s);
        }
    }
}

// Strike key up: the swing and follow-through, one picture every third frame.
void follow_through(scene_state &s)
{
    if (!up(s.key_strike) || s.strike_frame <= 0) {
        return;
    }
    if (s.strike_frame < first_swing_frame) {
        s.strike_frame = first_swing_frame;
        playsound(snd_thwack);
    }
    show(s, img_strike[facing_of(s)][to_index(s.strike_frame)], strike_offsets);
    if (s.frame_count % swing_cadence == 0) {
        s.strike_frame = s.strike_frame >= last_swing_frame ? 0 : s.strike_frame + 1;
    }
}

void act(scene_state &s)
{
    show_crouch(s);
    show_jump(s);
    show_fall(s);
    count_crouch(s);
    strike_held(s);
    follow_through(s);
}

// ---------------------------------------------------------------------------
// Phase 7: vertical motion
// ---------------------------------------------------------------------------

// No ceiling: a rise passes up through blocks. A landing snaps the box down
// to the cell grid so that its feet rest on the block's top.
void move_vertically(scene_state &s)
{
    if (airborne(s)) {
        s.player_y += s.vel_y;
        s.vel_y += gravity;
        if (s.vel_y > 0) {
            s.jumping = false;
            s.superjump = false;
            s.falling = true;
        }
        if (s.falling && support_blocked(s)) {
            s.player_y = tile_size * (s.player_y / tile_size);
            s.vel_y = 0;
            s.falling = false;
            playsound(snd_thud);
        }
    } else if (!support_blocked(s) || s.player_y < 0) {
        s.falling = true;
    }
}

// ---------------------------------------------------------------------------
// Phase 8 and 9: the hero and the sparkles
// ---------------------------------------------------------------------------

void draw_player(const scene_state &s)
{
    blit_at(s.sprite, nullptr, picture_x(s), s.player_y);
}

// Each live sparkle is drawn with a random picture, then rises and wanders.
void step_sparkles()
{
    for (sparkle_slot &spark : sparkle) {
        if (spark.ttl <= 0) {
            continue;
        }
        --spark.ttl;
        SDL_Rect source{0, static_cast<Sint16>(sparkle_size * (std::rand() % sparkle_pictures)), sparkle_size,
                        sparkle_size};
        blit_at(img_sparkles, &source, spark.x - sparkle_size / 2, spark.y - sparkle_size / 2);
        spark.y -= sparkle_rise;
        spark.x += std::rand() % sparkle_jitter - sparkle_jitter / 2;
    }
}

void clear_sparkles()
{
    for (sparkle_slot &spark : sparkle) {
        spark.ttl = 0;
    }
}

// Phase 10: never shorter than the frame period, and no catch-up after a slow frame.
void pace_frame(Uint32 frame_start)
{
    const Uint32 pause = frame_pause(frame_start, SDL_GetTicks());
    if (pause > 0) {
        SDL_Delay(pause);
    }
}

void stop_scene_sound()
{
    if (use_audio) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
    }
}

}   // namespace

// ---------------------------------------------------------------------------
// Shared entry points
// ---------------------------------------------------------------------------

bool bump(int x, int y)
{
    const int column = x / tile_size;
    const int row = y / tile_size;
    if (column < 0 || column >= map_columns || row < 0 || row >= map_rows) {
        return true;
    }
    return map[to_index(row)][to_index(column)] == solid_cell;
}

void add_sparkle(int x, int y)
{
    for (sparkle_slot &spark : sparkle) {
        if (spark.ttl <= 0) {
            spark = {sparkle_life, x, y};
            return;
        }
    }
}

void playsound(Mix_Chunk *chunk)
{
    if (!use_audio) {
        return;
    }
    Mix_PlayChannelTimed(-1, chunk, 0, -1);
    Mix_Volume(-1, MIX_MAX_VOLUME);
}

void keep_tune_playing(Mix_Music *tune)
{
    if (use_audio && Mix_PlayingMusic() == 0) {
        Mix_PlayMusic(tune, 0);
    }
}

// Elapsed time is taken modulo 2^32, so the pacing holds across the
// millisecond counter's wrap after 49 days.
Uint32 frame_pause(Uint32 frame_start, Uint32 now)
{
    const Uint32 elapsed = now - frame_start;
    return elapsed < frame_period_ms ? frame_period_ms - elapsed : 0;
}

void start_scene(scene_state &s)
{
    s = scene_state{};
    s.player_y = screen->h - body_height;
    clear_sparkles();
    playsound(snd_gong);
}

void scene_frame(scene_state &s)
{
    s.frame_start = SDL_GetTicks();
    ++s.frame_count;
    take_events(s);
    fly_shot(s);
    draw_level();
    walk_or_stand(s);
    act(s);
    move_vertically(s);
    draw_player(s);
    draw_shot(s);
    step_sparkles();
    SDL_Flip(screen);
    pace_frame(s.frame_start);
    keep_tune_playing(mus_game);
}

void demoloop()
{
    scene_state s;
    start_scene(s);
    do {
        scene_frame(s);
    } while (!s.quit);
    stop_scene_sound();
}
