// Everything the game's units share: the media registry that lives for the
// whole process, the scene record that lives for one visit of the scene, and
// the functions one unit calls in another. Everything else is static to its unit.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>

#include <array>
#include <cstddef>

// ---------------------------------------------------------------------------
// Screen geometry and the picture tables' shape
// ---------------------------------------------------------------------------

constexpr int screen_width = 640;
constexpr int screen_height = 480;
constexpr int screen_depth = 16;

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

extern SDL_Surface *screen;   // the 640x480x16 window surface every screen draws on
extern Uint32 color_grey;     // the scene's background, in the screen's pixel format
extern Uint32 color_black;    // the menu's and options screen's background
extern bool use_audio;        // false once the audio subsystem failed to start: no audio calls at all

extern facing_frames<3> img_idle;
extern facing_frames<6> img_run;
extern facing_frames<5> img_crouch;
extern facing_frames<7> img_jump;
extern facing_frames<10> img_strike;
extern std::array<SDL_Surface *, facings> img_strike_charge;
extern facing_frames<2> img_projectile;
// The font sheets: [colour family][shade]; the same shape as a two-frame
// character table, but the first index is not a facing.
using font_sheets = std::array<std::array<SDL_Surface *, 2>, 2>;
extern font_sheets img_font;
constexpr std::size_t font_gold = 0;
constexpr std::size_t font_purple = 1;
constexpr std::size_t font_bright = 0;
constexpr std::size_t font_dim = 1;
extern SDL_Surface *img_sparkles;
extern SDL_Surface *img_blocks;
extern SDL_Surface *img_title_bkgd;
extern SDL_Surface *img_menu_bkgd;

// Sound effects and tunes; any of them may be null (missing file), which plays nothing.
extern Mix_Chunk *snd_jump;
extern Mix_Chunk *snd_superjump;
extern Mix_Chunk *snd_thwack;
extern Mix_Chunk *snd_thud;
extern Mix_Chunk *snd_duck;
extern Mix_Chunk *snd_charge;
extern Mix_Chunk *snd_gong;
extern Mix_Chunk *snd_menuitem;
extern Mix_Music *mus_title;
extern Mix_Music *mus_game;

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
// Whether the picture file at `path` must not reach the decoder (not a whole,
// intact PNG of a sane size); sets the library's error text to why. A file
// that cannot be opened is not refused: IMG_Load then reports it itself.
bool picture_refused(const char *path);
// Whether the effect file at `path` is a plain PCM RIFF/WAVE that every mixer
// decodes safely; false also when it cannot be opened.
bool sound_acceptable(const char *path);
// Whether the tune file at `path` may reach the mixer: a module of a sane
// size, not a kind of sound that the mixer hands to another decoder. A file
// that cannot be opened is left to the mixer.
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

// The main menu's labels; a label's index is the screen choice menuloop() returns.
constexpr int choice_play = 0;
constexpr int choice_options = 1;
constexpr int choice_credits = 2;
constexpr int choice_quit = 3;
constexpr std::array<const char *, 4> menu_labels = {"PLAY", "OPTIONS", "CREDITS", "QUIT"};
constexpr std::array<const char *, 1> options_labels = {"MAIN MENU"};

// The program's own entry: start-up, then menu -> screen -> menu until QUIT. Returns 0.
extern "C" int SDL_main(int argc, char *argv[]);
// What a menu screen makes of one event: leave (Escape, or the window's close
// request), confirm (Return or Space), a move up or down, or nothing.
enum class menu_input { none, leave, confirm, up, down };
menu_input read_menu_input(const SDL_Event &event);
// Clears the screen to black and draws `backdrop` centred on it.
void draw_backdrop(SDL_Surface *backdrop);
// Runs the title menu until a choice is made; returns the chosen label's index.
int menuloop();
// Draws the whole title menu with label `selected` (0..3) in the middle, and flips.
void show_menu_screen(int selected);
// Runs the options screen until the user leaves it; returns its selection, always 0.
int optionsloop();
// Runs one visit of the demo scene until Escape or the window's close request.
void demoloop();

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
