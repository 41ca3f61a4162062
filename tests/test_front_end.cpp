// Bitmap text, the title menu and the options screen.
#include "support/game_test.h"
#include "support/session.h"

#include <cstring>
#include <string_view>

namespace {

using fake_media::drawn_at;

// The tests read a cleared pixel back as an empty name, so each drawing that is checked for gaps
// starts from here; otherwise the glyphs of the previous case would still fill them.
void clear_screen()
{
    SDL_FillRect(screen, nullptr, color_black);
}

// A copy of the screen's pixels, to see whether anything was drawn.
std::vector<Uint8> snapshot()
{
    const auto *pixels = static_cast<const Uint8 *>(screen->pixels);
    // Spans whole rows by pitch, so any padding at the row ends is compared too. The two pointers
    // pick the vector's range constructor.
    return {pixels, pixels + screen->pitch * screen->h};
}

using Text = GameTest;

TEST_F(Text, EachByteTakesOneCellAndOnlyDigitsAndCapitalsDraw)
{
    struct line {
        const char *text;
        std::vector<std::string> cells;   // what each 16-px cell shows
    };
    // The last literal is split because a hex escape swallows every hex digit after it: "\x801"
    // would be one character. As written it is five undrawn bytes and then "1" in the sixth cell,
    // at x = 100 + 16 * 5 = 180.
    const line lines[] = {
        {"0", {"gold-bright 0"}},
        {"9AZ", {"gold-bright 9", "gold-bright A", "gold-bright Z"}},
        {"abcdZ", {"", "", "", "", "gold-bright Z"}},
        {"A B", {"gold-bright A", "", "gold-bright B"}},
        {"a\n!~\x80"
         "1",
         {"", "", "", "", "", "gold-bright 1"}},
    };
    for (const line &l : lines) {
        clear_screen();
        draw_text(img_font[0][0], 100, 200, l.text);
        for (std::size_t i = 0; i < l.cells.size(); ++i) {
            const int x = 100 + 16 * static_cast<int>(i);
            EXPECT_EQ(drawn_at(x, 200), l.cells[i]) << l.text << " cell " << i;
            // The opposite corner of the same cell, which shows that the glyph fills all 16 by 16
            // pixels.
            EXPECT_EQ(drawn_at(x + 15, 215), l.cells[i]) << l.text << " cell " << i;
        }
        EXPECT_EQ(drawn_at(100 + 16 * static_cast<int>(l.cells.size()), 200), "");
    }
}

TEST_F(Text, AnEmptyLineDrawsNothing)
{
    clear_screen();
    const auto before = snapshot();
    draw_text(img_font[0][0], 10, 10, "");
    draw_centered_text(img_font[0][0], 10, "");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Text, CentringSplitsAnyOverhangEvenlyAndTheBlitClipsIt)
{
    struct centred {
        std::size_t bytes;
        int first_x;
    };
    // On the 640-pixel screen the line starts at (640 - 16 * bytes) / 2: 4 bytes give 288, 40 just
    // fit at 0, and 41 hang over by 8 pixels on each side.
    for (const centred c :
         {centred{4, 288}, centred{7, 264}, centred{40, 0}, centred{41, -8}, centred{50, -80}}) {
        clear_screen();
        const std::string text(c.bytes, 'W');
        draw_centered_text(img_font[0][1], 300, text.c_str());
        // The first visible column, and the pixel just left of the line.
        const int first_visible = std::max(c.first_x, 0);
        EXPECT_EQ(drawn_at(first_visible, 300), "gold-dim W") << c.bytes;
        // A line that starts at or beyond the left edge has no pixel on the screen before it to
        // read.
        if (c.first_x > 0) {
            EXPECT_EQ(drawn_at(c.first_x - 1, 300), "") << c.bytes;
        }
        // For 41 bytes this is -8 + 656 - 1 = 647, past the edge, so the check below reads column
        // 639 instead.
        const int last_x = c.first_x + 16 * static_cast<int>(c.bytes) - 1;
        EXPECT_EQ(drawn_at(std::min(last_x, 639), 300), "gold-dim W") << c.bytes;
    }
}

TEST_F(Text, ALineAtTheBottomEdgeShowsItsTopRows)
{
    clear_screen();
    // Rows 472 to 487 are asked for and the screen ends at 479, so the upper 8 of the glyph's 16
    // rows remain.
    draw_text(img_font[0][0], 0, 472, "Q");
    EXPECT_EQ(drawn_at(0, 479), "gold-bright Q");
}

// ---------------------------------------------------------------------------

class Menu : public GameTest {
protected:
    // The three lines of the wheel, read from the screen at their cells'
    // first glyph: previous, selected, next.
    static std::array<std::string, 3> wheel()
    {
        std::array<std::string, 3> lines;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int y = 432 + 16 * static_cast<int>(i);
            // Every label starts at a multiple of 8 between 264 and 288.
            for (const int x : {264, 288}) {
                // 264 has to be tried first. A seven-letter label starts there, and at 288 its
                // second glyph would be read instead; a four-letter label leaves 264 empty and is
                // found at 288. A row with no label keeps its empty string.
                if (const std::string g = drawn_at(x + 1, y + 1); !g.empty()) {
                    lines[i] = g;
                    break;
                }
            }
        }
        return lines;
    }
};

TEST_F(Menu, TheWheelShowsTheSelectedLabelBetweenItsNeighbours)
{
    // The wheel doesn't wrap: the first label has nothing above it and the last nothing below.
    const std::array<std::array<std::string, 3>, 4> expected = {{
        {"", "gold-bright P", "gold-dim O"},
        {"gold-dim P", "gold-bright O", "gold-dim C"},
        {"gold-dim O", "gold-bright C", "gold-dim Q"},
        {"gold-dim C", "gold-bright Q", ""},
    }};
    for (int selected = 0; selected < 4; ++selected) {
        show_menu_screen(selected);
        EXPECT_EQ(wheel(), expected[static_cast<std::size_t>(selected)]) << selected;
    }
    // The title picture (200x100 here) is centred.
    EXPECT_EQ(drawn_at(220, 190), "title background");
    EXPECT_EQ(drawn_at(419, 289), "title background");
    EXPECT_EQ(drawn_at(219, 190), "");
}

// Rows for both the title menu and the options screen. The choice is what the screen's loop
// returns; for the menu it is the label's place on the wheel, from 0 for PLAY to 3 for QUIT.
struct menu_case {
    const char *name;
    const char *events;   // queued before the screen starts, in the session format
    int choice;
    int ticks;   // menu-item sounds
};

TEST_F(Menu, QueuedKeysAreAllTakenBeforeTheChoiceCounts)
{
    // Return and Escape don't end the reading of the queue, so a later key still moves the choice:
    // Escape sets 3, and the Up behind it makes that 2. Movement stops at both ends, but the key
    // ticks all the same, hence five ticks for five Downs.
    const menu_case cases[] = {
        {"play", "tap return", 0, 0},
        {"options by space", "tap down, tap space", 1, 1},
        {"up at the top still ticks", "tap up, tap return", 0, 1},
        {"down past the end", "tap down, tap down, tap down, tap down, tap down, tap return", 3, 5},
        {"escape", "tap down, tap escape", 3, 1},
        {"close request", "close", 3, 0},
        {"escape then up", "tap escape, tap up", 2, 1},
        {"return then down", "tap return, tap down", 1, 1},
        {"other keys do nothing", "tap left, tap a, mouse, tap return", 0, 0},
    };
    for (const menu_case &c : cases) {
        // The sounds and waits are compared as whole lists, so those of the previous case must be
        // gone.
        fake::reset();
        session::queue(session::events(c.events));
        EXPECT_EQ(menuloop(), c.choice) << c.name;
        const auto ticks = fake::sounds_played();
        EXPECT_EQ(ticks, std::vector<std::string>(static_cast<std::size_t>(c.ticks), "menuitem")) << c.name;
        // One wait means that a single pass took the entire queue, and that the pass which decides
        // still sleeps before the loop returns.
        EXPECT_EQ(fake::delays, std::vector<Uint32>{100}) << c.name;
        EXPECT_EQ(fake::audio_log.back(), "halt music") << c.name;
    }
}

TEST_F(Menu, EscapeChoosesQuitWithoutRedrawing)
{
    press(SDLK_DOWN);
    press(SDLK_ESCAPE);
    EXPECT_EQ(menuloop(), 3);
    // Down redrew the wheel with OPTIONS in the middle; Escape then changed only the returned
    // choice.
    EXPECT_EQ(wheel()[1], "gold-bright O") << "the picture still shows OPTIONS selected";
}

TEST_F(Menu, TheTitleTuneStartsWhenIdleAndAgainWhenItEnds)
{
    int waits = 0;
    // Runs inside the menu's own wait, which is how the test acts while menuloop() has control.
    // Without the Return at the fifth wait the loop would never end.
    fake::on_delay = [&waits] {
        ++waits;
        if (waits == 3) {
            fake::music_playing = false;   // the tune came to its end
        }
        if (waits == 5) {
            press(SDLK_RETURN);
        }
    };
    EXPECT_EQ(menuloop(), 0);
    // Two starts and no more: the passes in which the tune is still playing must not start it
    // again.
    const std::vector<std::string> expected = {"start tune title", "start tune title", "halt music"};
    EXPECT_EQ(fake::audio_log, expected);
    // The Return pressed during the fifth wait is read in the sixth pass, which waits once more
    // before leaving.
    EXPECT_EQ(fake::delays.size(), 6u);
}

TEST_F(Menu, WithAudioOffTheMenuMakesNoAudioCall)
{
    use_audio = false;
    // Down and Up would each tick with audio on, so the tick is covered here as well as the tune's
    // start and halt.
    press(SDLK_DOWN);
    press(SDLK_UP);
    press(SDLK_RETURN);
    EXPECT_EQ(menuloop(), 0);
    EXPECT_EQ(fake::audio_calls, 0);
}

// ---------------------------------------------------------------------------

using Options = GameTest;

// The title's letters are spaced out, one empty cell between them, and centred.
TEST_F(Options, DrawsItsPictureAndSpacedOutTitle)
{
    // Queued beforehand so that the loop can end; what it drew stays on the screen to be read
    // afterwards.
    press(SDLK_ESCAPE);
    EXPECT_EQ(optionsloop(), 0);
    EXPECT_EQ(drawn_at(170, 180), "options background");   // 300x120, centred
    EXPECT_EQ(drawn_at(469, 299), "options background");
    EXPECT_EQ(drawn_at(169, 180), "");
    // The top pixel row, as runs of what is drawn: "-" where nothing is.
    std::string runs;
    // A name that no pixel gives. With the length still 0, the first column opens a run without
    // writing one out.
    std::string last = "?";
    int length = 0;
    // Goes one column past the edge, where "end" differs from whatever came before and so writes
    // out the last run.
    for (int x = 0; x <= screen->w; ++x) {
        const std::string here = x < screen->w ? drawn_at(x, 0) : "end";
        if (here != last && length > 0) {
            runs += (runs.empty() ? "" : " ") + (last.empty() ? "-" : last.substr(last.size() - 1)) + "x" +
                    std::to_string(length);
            length = 0;
        }
        last = here;
        ++length;
    }
    // Seven letters and six gaps make 13 cells, 208 pixels, which leaves (640 - 208) / 2 = 216 on
    // either side.
    EXPECT_EQ(runs, "-x216 Ox16 -x16 Px16 -x16 Tx16 -x16 Ix16 -x16 Ox16 -x16 Nx16 -x16 Sx16 -x216");
    EXPECT_EQ(drawn_at(216, 15), "purple-bright O");
    EXPECT_EQ(drawn_at(216, 16), "");
}

TEST_F(Options, EveryWayOutLeavesAndArrowsOnlyTick)
{
    // The choice is 0 in each row, since this screen returns the same value however it is left;
    // the rows differ in their ticks.
    const menu_case cases[] = {
        {"return", "tap return", 0, 0},
        {"space", "tap space", 0, 0},
        {"escape", "tap escape", 0, 0},
        {"close request", "close", 0, 0},
        {"arrows tick every time", "tap up, tap down, tap down, tap return", 0, 3},
        {"keys behind the way out still count", "tap escape, tap up", 0, 1},
    };
    for (const menu_case &c : cases) {
        fake::reset();
        session::queue(session::events(c.events));
        EXPECT_EQ(optionsloop(), c.choice) << c.name;
        // Compares the whole audio log, not just the effects, so a call that touched the music
        // would fail the case.
        EXPECT_EQ(fake::audio_log,
                  std::vector<std::string>(static_cast<std::size_t>(c.ticks), "play menuitem"))
            << c.name << ": no music is started or stopped";
        EXPECT_TRUE(fake::delays.empty()) << c.name << ": the screen never sleeps";
    }
}

}   // namespace
