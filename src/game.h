// Everything the game's units share: the media registry that lives for the
// whole process and the catalogue of the files it is loaded from, the scene
// record that lives for one visit of the scene, and the functions one unit
// calls in another. Everything else is static to its unit.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>

#include <array>
#include <cstddef>

// ---------------------------------------------------------------------------
// Screen geometry and the picture tables' shape
// ---------------------------------------------------------------------------

// The game's picture: what every screen draws on, whatever the window shows it at.
constexpr int screen_width = 640;
constexpr int screen_height = 480;
constexpr int screen_depth = 16;

// The sound output the mixer opens: 44.1 kHz, 16-bit little-endian stereo,
// mixed 1024 samples at a time.
constexpr int audio_rate = 44100;
constexpr Uint16 audio_format = AUDIO_S16LSB;
constexpr int audio_channels = 2;
constexpr int audio_buffer_samples = 1024;

// The first index of every character picture table: which way the hero looks.
constexpr int facing_right = 0;
constexpr int facing_left = 1;
constexpr int facings = 2;

// A character picture table: [facing][frame number of the image file].
template <std::size_t frames>
using facing_frames = std::array<std::array<SDL_Surface *, frames>, facings>;

// ---------------------------------------------------------------------------
// Media registry: filled once by setup(), borrowed by every screen, never freed
// ---------------------------------------------------------------------------

// Defined here, zero until setup() runs; each is set once and never replaced.
inline SDL_Surface *screen;   // the 640x480x16 window surface every screen draws on
inline Uint32 color_grey;     // the scene's background, in the screen's pixel format
inline Uint32 color_black;    // the menu's and options screen's background
inline bool use_audio;        // false once the audio subsystem failed to start: no audio calls at all

// The hero's pictures, [facing][frame], and the charge flash, [facing].
inline facing_frames<3> img_idle;      // standing: the breathing cycle and the blink
inline facing_frames<6> img_run;       // running
inline facing_frames<5> img_crouch;    // going down into the crouch and rising from it
inline facing_frames<7> img_jump;      // the jump, rising to falling (frame 6 loaded, never drawn)
inline facing_frames<10> img_strike;   // the strike's wind-up, hold and follow-through
inline std::array<SDL_Surface *, facings> img_strike_charge;   // the flash of a charged strike
inline facing_frames<2> img_projectile;                        // the bolt in flight, two pictures
// The font sheets: [colour family][shade]; the same shape as a two-frame
// character table, but the first index is not a facing.
using font_sheets = std::array<std::array<SDL_Surface *, 2>, 2>;
inline font_sheets img_font;   // 36 glyphs of 16x16 in a row each (purple dim loaded, never drawn)
constexpr std::size_t font_gold = 0;
constexpr std::size_t font_purple = 1;
constexpr std::size_t font_bright = 0;
constexpr std::size_t font_dim = 1;
inline SDL_Surface *img_sparkles;     // four 8x8 sparkles stacked at the sheet's left edge
inline SDL_Surface *img_blocks;       // the level's block tile
inline SDL_Surface *img_title_bkgd;   // the title menu's backdrop
inline SDL_Surface *img_menu_bkgd;    // the options screen's backdrop

// Sound effects and tunes; any of them may be null (missing file), which plays nothing.
inline Mix_Chunk *snd_jump;        // a normal jump
inline Mix_Chunk *snd_superjump;   // a super jump
inline Mix_Chunk *snd_thwack;      // the strike's follow-through
inline Mix_Chunk *snd_thud;        // a landing and every footstep
inline Mix_Chunk *snd_duck;        // ducking
inline Mix_Chunk *snd_charge;      // the charged strike's flash
inline Mix_Chunk *snd_gong;        // the scene's start
inline Mix_Chunk *snd_menuitem;    // the menu screens' selection keys
inline Mix_Music *mus_title;       // the title menu's tune
inline Mix_Music *mus_game;        // the scene's tune

// ---------------------------------------------------------------------------
// The media catalogue: every file start-up loads, in load order, and where it goes
// ---------------------------------------------------------------------------

// What a catalogue row holds: pictures (images/, converted at load), sound
// effects (sounds/) or tunes (music/).
enum class media_kind { picture, effect, tune };

// One row of the catalogue. A picture row is one or two sets of frames
// 0..frames-1 ("images/<base><frame>.png"), or of one file each when frames is
// 0 ("images/<base>.png"); two sets load frame by frame, the first set's
// picture before the second's. An effect or tune row is one file.
struct media_entry {
    media_kind kind;
    const char *name;                         // what tests and reports call it: "run", "jump", "title"
    std::array<const char *, 2> paths;        // picture: base names (second null for one set); else the file
    int frames;                               // picture: frames per set, 0 when the names carry no number
    std::array<SDL_Surface **, 2> pictures;   // picture: where each set's frame 0 goes, the rest after it
    Mix_Chunk **effect;                       // effect: its handle
    Mix_Music **tune;                         // tune: its handle
};

// A row of two sets of frames, such as a character's right- and left-facing pictures.
template <std::size_t frames>
constexpr media_entry picture_sets(const char *name, const char *first, const char *second,
                                   std::array<std::array<SDL_Surface *, frames>, 2> &table)
{
    return {media_kind::picture,
            name,
            {first, second},
            static_cast<int>(frames),
            {table[0].data(), table[1].data()},
            nullptr,
            nullptr};
}
// A row of two single pictures, the first loaded before the second.
constexpr media_entry picture_pair(const char *name, const char *first, const char *second,
                                   std::array<SDL_Surface *, 2> &pair)
{
    return {media_kind::picture, name, {first, second}, 0, {&pair[0], &pair[1]}, nullptr, nullptr};
}
// A row of one picture.
constexpr media_entry single_picture(const char *name, const char *base, SDL_Surface *&handle)
{
    return {media_kind::picture, name, {base, nullptr}, 0, {&handle, nullptr}, nullptr, nullptr};
}
// A row of one sound effect.
constexpr media_entry effect_file(const char *name, const char *path, Mix_Chunk *&handle)
{
    return {media_kind::effect, name, {path, nullptr}, 0, {nullptr, nullptr}, &handle, nullptr};
}
// A row of one tune.
constexpr media_entry tune_file(const char *name, const char *path, Mix_Music *&handle)
{
    return {media_kind::tune, name, {path, nullptr}, 0, {nullptr, nullptr}, nullptr, &handle};
}

// Every picture, effect and tune in the order start-up loads them: all the
// pictures, then (with audio only) the effects and the tunes. Adding one is a
// row here, its registry global above, and its file (made by tools/).
inline constexpr std::array media_catalogue = {
    picture_sets("crouch", "right/crouch", "left/crouch", img_crouch),
    picture_sets("idle", "right/idle", "left/idle", img_idle),
    picture_sets("run", "right/run", "left/run", img_run),
    picture_sets("strike", "right/strike", "left/strike", img_strike),
    picture_pair("charge", "right/strike-charge", "left/strike-charge", img_strike_charge),
    single_picture("sparkles", "sparkles", img_sparkles),
    picture_sets("jump", "right/jump", "left/jump", img_jump),
    picture_sets("shot", "right/projectile", "left/projectile", img_projectile),
    single_picture("title background", "title-bkgd", img_title_bkgd),
    single_picture("options background", "menu-bkgd", img_menu_bkgd),
    picture_sets("font", "font-gold", "font-purple", img_font),
    single_picture("block", "blocks/box", img_blocks),
    effect_file("jump", "sounds/jump.wav", snd_jump),
    effect_file("superjump", "sounds/superjump.wav", snd_superjump),
    effect_file("thwack", "sounds/thwack.wav", snd_thwack),
    effect_file("thud", "sounds/thud.wav", snd_thud),
    effect_file("duck", "sounds/duck.wav", snd_duck),
    effect_file("charge", "sounds/charge.wav", snd_charge),
    effect_file("gong", "sounds/gong.wav", snd_gong),
    effect_file("menuitem", "sounds/menuitem.wav", snd_menuitem),
    tune_file("title", "music/diplomatic-intro.mod", mus_title),
    tune_file("game", "music/obsessio.mod", mus_game),
};

// How many files the catalogue's rows of `kind` name (76 pictures, 8 effects, 2 tunes).
constexpr int media_file_count(media_kind kind)
{
    int files = 0;
    for (const media_entry &row : media_catalogue) {
        if (row.kind == kind) {
            files += (row.paths[1] != nullptr ? 2 : 1) * (row.frames > 0 ? row.frames : 1);
        }
    }
    return files;
}

// ---------------------------------------------------------------------------
// Start-up (setup.cpp) and the checks on media files (mediacheck.cpp)
// ---------------------------------------------------------------------------

// Starts video and audio, opens the window and loads every picture, sound and
// tune; on any fatal failure prints one "Error: ..." message and exits with 1.
void setup(int argc, char *argv[]);
// The clean-up hook run before a failure exit and at the end; nothing to release.
void shutdown();
// Loads "images/<name><frame>.png" (frame -1: "images/<name>.png") converted to
// the display format with alpha; never returns null, exits on failure.
SDL_Surface *my_load_img(const char *name, int frame);
// Whether the picture file at `path` may reach the decoder: a regular file
// holding a whole, intact PNG of a sane size; when not, sets the library's
// error text to why. A missing file is let through: IMG_Load reports it.
bool picture_acceptable(const char *path);
// Whether the effect file at `path` is a regular file holding a plain PCM
// RIFF/WAVE that every mixer decodes safely.
bool sound_acceptable(const char *path);
// Whether the tune file at `path` may reach the mixer: a regular file holding
// a tracker module of a kind and structure its loaders handle safely.
bool tune_acceptable(const char *path);
// Loads the sound effect at `path`; null, with nothing reported, when the file
// is missing or not a RIFF/WAVE that the mixer decodes safely.
Mix_Chunk *load_sound(const char *path);
// Loads the tune at `path`; null, with nothing reported, when the file is
// missing, not a tracker module, or one the mixer cannot read.
Mix_Music *load_tune(const char *path);

// ---------------------------------------------------------------------------
// Screen flow (demo.cpp), the menu screens' shared input and backdrop
// (menuloop.cpp), and each screen's entry
// ---------------------------------------------------------------------------

// The main menu's labels; a label's index is the screen choice menuloop()
// returns. CREDITS (2) has no screen: the menu comes straight back.
constexpr int choice_play = 0;
constexpr int choice_options = 1;
constexpr int choice_quit = 3;
constexpr std::array<const char *, 4> menu_labels = {"PLAY", "OPTIONS", "CREDITS", "QUIT"};
// The options screen's one entry, never drawn; its selection cannot move.
constexpr std::array<const char *, 1> options_labels = {"MAIN MENU"};

// The program's own entry: start-up, then menu -> screen -> menu until QUIT. Returns 0.
extern "C" int SDL_main(int argc, char *argv[]);
// What a menu screen makes of one event: leave (its key, or the window's close
// request), confirm, a move up or down, or nothing.
enum class menu_input { none, leave, confirm, up, down };
menu_input read_menu_input(const SDL_Event &event);
// Clears the screen to black and draws `backdrop` centred on it.
void draw_backdrop(SDL_Surface *backdrop);
// Runs the title menu until a choice is made; returns the chosen label's index.
int menuloop();
// Draws the whole title menu, label `selected` (0..3) bright between its dim neighbours, and flips.
void show_menu_screen(int selected);
// Runs the options screen until the user leaves it; returns its selection, always 0.
int optionsloop();
// Runs one visit of the demo scene until Escape or the window's close request.
void demoloop();

// ---------------------------------------------------------------------------
// Key bindings: the one table of what each key does on each screen, which the
// screens, the desktop's pad layer and the help all read
// ---------------------------------------------------------------------------

// What a key does in the scene.
enum class scene_input { none, leave, left, right, crouch, jump, strike };

// One key: the name the help gives it, and what it does on the menu screens
// (the title menu and the options screen read keys alike) and in the scene.
struct key_binding {
    SDLKey key;
    const char *name;
    menu_input menu;
    scene_input scene;
};

// Every key a screen reacts to. Key repeat is never on: a held key is one
// press and one release. A pad's control stands for the first key bound to its input.
inline constexpr std::array key_bindings = {
    key_binding{SDLK_LEFT, "Left", menu_input::none, scene_input::left},
    key_binding{SDLK_RIGHT, "Right", menu_input::none, scene_input::right},
    key_binding{SDLK_UP, "Up", menu_input::up, scene_input::none},
    key_binding{SDLK_DOWN, "Down", menu_input::down, scene_input::crouch},
    key_binding{SDLK_x, "X", menu_input::none, scene_input::jump},
    key_binding{SDLK_z, "Z", menu_input::none, scene_input::strike},
    key_binding{SDLK_ESCAPE, "Escape", menu_input::leave, scene_input::leave},
    key_binding{SDLK_RETURN, "Return", menu_input::confirm, scene_input::none},
    key_binding{SDLK_SPACE, "Space", menu_input::confirm, scene_input::none},
};

// What `key` does on the menu screens; none for a key no binding names.
constexpr menu_input menu_binding(SDLKey key)
{
    for (const key_binding &binding : key_bindings) {
        if (binding.key == key) {
            return binding.menu;
        }
    }
    return menu_input::none;
}
// What `key` does in the scene; none for a key no binding names.
constexpr scene_input scene_binding(SDLKey key)
{
    for (const key_binding &binding : key_bindings) {
        if (binding.key == key) {
            return binding.scene;
        }
    }
    return scene_input::none;
}
// The first key bound to `input` on the menu screens (SDLK_UNKNOWN for none).
constexpr SDLKey key_for(menu_input input)
{
    for (const key_binding &binding : key_bindings) {
        if (binding.menu == input) {
            return binding.key;
        }
    }
    return SDLK_UNKNOWN;
}
// The first key bound to `input` in the scene (SDLK_UNKNOWN for none).
constexpr SDLKey key_for(scene_input input)
{
    for (const key_binding &binding : key_bindings) {
        if (binding.scene == input) {
            return binding.key;
        }
    }
    return SDLK_UNKNOWN;
}

// Where a pad's buttons sit in the numbers the SDL 1.2 library gives them:
// the face button at the bottom (south, jump) and on the left (west,
// strike), Start (confirm), Back, Select or Share (leave), and the d-pad's
// up, down, left and right where it is four buttons (-1 where it is a hat).
struct pad_layout {
    int south;
    int west;
    int start;
    int back;
    std::array<int, 4> dpad;
};
constexpr std::array<int, 4> dpad_on_hat = {-1, -1, -1, -1};

// Both libraries' plain joysticks number a pad's buttons in the kernel's
// order (its button codes, rising), which differs from make to make:
// Xbox-style (xpad): A B X Y LB RB Back Start Guide LS RS.
inline constexpr pad_layout xbox_pad = {0, 2, 7, 6, dpad_on_hat};
// PlayStation 4 and 5: Cross Circle Triangle Square L1 R1 L2 R2 Share Options PS L3 R3.
inline constexpr pad_layout playstation_pad = {0, 3, 9, 8, dpad_on_hat};
// PlayStation 3: the same thirteen, then the d-pad as four buttons.
inline constexpr pad_layout playstation3_pad = {0, 3, 9, 8, {13, 14, 15, 16}};
// Nintendo Switch Pro: B A X Y Capture L R ZL ZR Minus Plus Home LS RS.
inline constexpr pad_layout nintendo_pad = {0, 3, 10, 9, dpad_on_hat};
// SDL2's game-controller order, which sdl12-compat gives when asked to: by
// place on the pad (A south, B east, X west, Y north) ...
inline constexpr pad_layout controller_pad = {0, 2, 6, 4, {11, 12, 13, 14}};
// ... except a Nintendo pad's, which SDL2 names by their labels (B south, Y west).
inline constexpr pad_layout labelled_controller_pad = {1, 3, 6, 4, {11, 12, 13, 14}};

// ---------------------------------------------------------------------------
// Bitmap font text (drawtext.cpp)
// ---------------------------------------------------------------------------

// Draws one line of digits and capitals with its first 16x16 cell at (x, y);
// any other byte leaves its cell empty.
void draw_text(SDL_Surface *font, int x, int y, const char *text);
// Draws one line centred across the screen's width with its top at y.
void draw_centered_text(SDL_Surface *font, int y, const char *text);

// ---------------------------------------------------------------------------
// Sound (demoloop.cpp, shared by every screen)
// ---------------------------------------------------------------------------

// Plays an effect once on the first free channel, then sets every channel to
// full volume; does nothing with audio off or a null effect.
void playsound(Mix_Chunk *chunk);
// Starts `tune` from its beginning whenever no music is playing (audio on only).
void keep_tune_playing(Mix_Music *tune);

// ---------------------------------------------------------------------------
// Scene tuning: how the hero moves and how the scene's timers and cadences
// run, in pixels and frames of the scene's counter. The scene plays by these,
// and its tests work out what they expect from them.
// ---------------------------------------------------------------------------

// The hero's body box: it collides as this rectangle, top-left at (player_x, player_y).
constexpr int body_width = 32;
constexpr int body_height = 64;

// Moving: pixels per frame; a rise starts at a jump speed and gravity slows it
// by one pixel per frame every frame until it turns into a fall.
constexpr int walk_step = 4;
constexpr int jump_speed = -12;
constexpr int superjump_speed = -16;
constexpr int gravity = 1;

// Thresholds, in frames.
constexpr int superjump_crouch = 20;       // crouch frames a super jump needs (at the jump press)
constexpr int crouch_sparkle_after = 20;   // crouch frames after which sparkles rise at the feet
constexpr int charged_after = 30;          // hold frames after which a strike is charged
constexpr int idle_timer_ceiling = 500;    // the idle timer rises no higher while walking
constexpr int walked_lately = 100;         // above this the standing hero breathes fast

// The slow idle cycle's blink: the eyes close when rand() % blink_odds < blink_hits.
constexpr int blink_odds = 10;
constexpr int blink_hits = 2;

// Cadences, in frames of the scene's counter.
constexpr Uint32 run_picture_frames = 4;   // each run picture
constexpr Uint32 footstep_period = 12;     // a footstep when counter % period == phase
constexpr Uint32 footstep_phase = 3;
constexpr Uint32 fast_idle_frames = 16;   // each picture of the fast breathing
constexpr Uint32 slow_idle_half = 64;     // each half of the slow cycle (a bit of the counter)
constexpr Uint32 crouch_cadence = 3;      // crouch pictures advance on multiples of this
constexpr Uint32 jump_cadence = 2;        // rise pictures advance on multiples of this
constexpr Uint32 swing_cadence = 3;       // follow-through pictures advance on multiples of this
constexpr Uint32 flash_cadence = 4;       // a charged strike flashes on multiples of this
constexpr Uint32 shot_picture_bit = 4;    // the projectile's picture follows this bit of the counter

// The projectile and the sparkles.
constexpr int shot_speed = 16;      // pixels per frame
constexpr int sparkle_life = 10;    // frames a sparkle shows
constexpr int sparkle_rise = 4;     // pixels a sparkle rises per frame
constexpr int sparkle_jitter = 5;   // a sparkle drifts by rand() % 5 - 2 pixels per frame

// The shortest a scene frame may last, in milliseconds.
constexpr Uint32 frame_period_ms = 22;

// ---------------------------------------------------------------------------
// The demo scene (demoloop.cpp)
// ---------------------------------------------------------------------------

constexpr int tile_size = 32;
constexpr int map_columns = 20;
constexpr int map_rows = 15;

// The level: "#" is a solid block. Each row is a 20-cell string.
using map_row = std::array<char, map_columns + 1>;
extern const std::array<map_row, map_rows> map;

// True when the screen point lies in a solid cell or anywhere outside the map.
bool bump(int x, int y);

// One sparkle: frames of life left (free when <= 0) and its centre on the screen.
struct sparkle_slot {
    int ttl;
    int x;
    int y;
};
constexpr std::size_t sparkle_slots = 12;
extern std::array<sparkle_slot, sparkle_slots> sparkle;

// Starts a sparkle centred on (x, y) in the lowest free slot; dropped when all are live.
void add_sparkle(int x, int y);

// Everything the scene keeps for one visit, set afresh by start_scene().
struct scene_state {
    // The hero's 32x64 body box, top-left corner, in screen pixels.
    int player_x = 0;
    int player_y = 0;
    int facing = facing_right;

    // Key-state record: the type of the last event seen for each key,
    // SDL_KEYDOWN while held, SDL_KEYUP otherwise.
    Uint8 key_strike = SDL_KEYUP;
    Uint8 key_right = SDL_KEYUP;
    Uint8 key_left = SDL_KEYUP;
    Uint8 key_down = SDL_KEYUP;

    Uint32 frame_count = 0;   // frames begun in this visit; 1 during the first
    bool quit = false;        // leave the scene after the present frame

    // Motion and action.
    int idle_timer = 0;     // activity: rises while walking (to 500), falls while standing
    int strike_frame = 0;   // strike phase 0..9, also the strike picture
    int charge_time = 0;    // frames held in the strike's hold phase
    int crouch_time = 0;    // frames crouched on the ground with the strike key up
    bool superjump = false;
    bool jumping = false;
    bool falling = false;
    int vel_y = 0;   // pixels per frame, positive downwards

    // Animation.
    int blink_frame = -1;   // idle picture of the slow cycle's resting half, -1: not chosen
    int crouch_frame = 0;
    int jump_frame = 0;
    std::array<int, facings> draw_offset = {0, 0};   // picture's x relative to player_x
    SDL_Surface *sprite = nullptr;                   // the hero's picture this frame

    // The projectile thrown by a charged strike.
    bool shot_active = false;
    int shot_x = 0;
    int shot_y = 0;
    int shot_dx = 0;

    Uint32 frame_start = 0;   // tick count when the present frame began

    bool operator==(const scene_state &) const = default;
};

// Resets the scene record and the sparkle table and sounds the gong.
void start_scene(scene_state &s);
// Runs one whole frame: intake, update, drawing, flip, pacing and music upkeep.
void scene_frame(scene_state &s);
// How long to wait after a frame begun at `frame_start` when the clock reads `now`.
Uint32 frame_pause(Uint32 frame_start, Uint32 now);
