/*
 * Turns song text into a tracker module in memory, and a module into the bytes of a MOD file.
 * parse_song runs a song_reader, which walks the lines once, collecting samples, tracks and
 * patterns, and resolves the order list at the end; samples must come before the rows that use
 * them, and tracks before their patterns. mod_bytes checks sizes and writes headers, order list,
 * patterns and sample data in the sequence a player expects. play_seconds walks the same module to
 * time one pass. Bad input is reported by throwing.
 */
#include "modfile.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <stdexcept>

namespace snd {

namespace {

// Indexed by note number, 0 for C-1 up to 35 for B-3. A smaller period plays faster, and an octave
// halves it: 856, 428, 214.
constexpr std::array<int, note_count> periods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,   // C-1 .. B-1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,   // C-2 .. B-2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,   // C-3 .. B-3
};

constexpr std::array<const char *, 12> note_names = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                     "F#", "G-", "G#", "A-", "A#", "B-"};

// High byte first: 2652, which is 0x0A5C, goes out as 0A 5C. Anything above 65535 would lose its
// top bits, which the size check in mod_bytes prevents for sample lengths.
void put_be16(std::vector<std::uint8_t> &b, std::size_t v)
{
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
    b.push_back(static_cast<std::uint8_t>(v & 0xff));
}

// Writes exactly width bytes, cutting a longer text and filling a shorter one with zeros, because
// the fields after it have fixed offsets.
void put_text(std::vector<std::uint8_t> &b, const std::string &s, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i) {
        b.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
    }
}

}   // namespace

// Callers must filter out rests first: a negative note turns into a huge index, and at() throws.
int note_period(int note)
{
    return periods.at(static_cast<std::size_t>(note));
}

// C#3 gives (3 - 1) * 12 + 1 = 25. Lower case, flats and octaves outside 1 to 3 give -1.
int parse_note(const std::string &s)
{
    if (s.size() != 3 || s[2] < '1' || s[2] > '3') {
        return -1;
    }
    for (int k = 0; k < 12; ++k) {
        if (s.compare(0, 2, note_names[static_cast<std::size_t>(k)]) == 0) {
            return (s[2] - '1') * 12 + k;
        }
    }
    return -1;
}

std::vector<std::uint8_t> mod_bytes(const tracker_module &m)
{
    if (m.order.empty() || m.order.size() > 128) {
        throw std::runtime_error("order list must hold 1..128 entries");
    }
    std::vector<std::uint8_t> b;
    put_text(b, m.title, 20);
    for (const mod_sample &s : m.samples) {
        // Lengths and loop points are stored as 16-bit counts of 2-byte words, hence the even
        // values and the limit of 65535 * 2 = 131070 bytes.
        if (s.data.size() % 2 || s.loop_start % 2 || s.loop_length % 2 || s.data.size() > 131070 ||
            s.loop_start + s.loop_length > s.data.size() || s.volume < 0 || s.volume > 64) {
            throw std::runtime_error("bad sample '" + s.name + "'");
        }
        put_text(b, s.name, 22);
        put_be16(b, s.data.size() / 2);
        b.push_back(0);   // finetune
        b.push_back(static_cast<std::uint8_t>(s.volume));
        // The format marks an unlooped sample by a loop at 0 that is one word long.
        put_be16(b, s.loop_length ? s.loop_start / 2 : 0);
        put_be16(b, s.loop_length ? s.loop_length / 2 : 1);
    }
    b.push_back(static_cast<std::uint8_t>(m.order.size()));
    b.push_back(127);
    for (std::size_t i = 0; i < 128; ++i) {
        b.push_back(i < m.order.size() ? static_cast<std::uint8_t>(m.order[i]) : 0);
    }
    put_text(b, "M.K.", 4);
    // The file has no pattern count: players take the highest order entry plus one. Exactly that
    // many patterns are written, and later ones are left out.
    const int highest = *std::max_element(m.order.begin(), m.order.end());
    if (highest >= static_cast<int>(m.patterns.size())) {
        throw std::runtime_error("order refers to a missing pattern");
    }
    for (int p = 0; p <= highest; ++p) {
        for (const auto &row : m.patterns[static_cast<std::size_t>(p)]) {
            for (const cell &c : row) {
                const int period = c.note >= 0 ? note_period(c.note) : 0;
                // The sample number is split around the 12-bit period. Sample 17 (0x11) on C-2
                // (428, 0x1AC) with effect F06 becomes 11 AC 1F 06.
                b.push_back(static_cast<std::uint8_t>((c.sample & 0xf0) | (period >> 8)));
                b.push_back(static_cast<std::uint8_t>(period & 0xff));
                b.push_back(static_cast<std::uint8_t>(((c.sample & 0x0f) << 4) | c.effect));
                b.push_back(static_cast<std::uint8_t>(c.param));
            }
        }
    }
    // Sample data follows in header order with no separators, so a player finds each one by adding
    // up the lengths before it.
    for (const mod_sample &s : m.samples) {
        for (std::int8_t v : s.data) {
            b.push_back(static_cast<std::uint8_t>(v));
        }
    }
    return b;
}

double play_seconds(const tracker_module &m)
{
    int speed = 6, tempo = 125;
    double seconds = 0;
    int start_row = 0;
    for (int p : m.order) {
        const pattern &pat = m.patterns.at(static_cast<std::size_t>(p));
        int next_row = 0;
        for (int r = start_row; r < pattern_rows; ++r) {
            bool jump = false;
            for (const cell &c : pat[static_cast<std::size_t>(r)]) {
                // Below 32 the parameter sets the ticks per row, otherwise the tempo, starting
                // with this row. F00 is skipped, since a speed of 0 would make rows last no time.
                if (c.effect == 0xF && c.param > 0) {
                    (c.param < 32 ? speed : tempo) = c.param;
                }
                if (c.effect == 0xD) {
                    jump = true;
                    // The two hex digits are read as decimal ones: D16 continues at row 16 of the
                    // next pattern, not 22. The row with the jump is still timed in full.
                    next_row = (c.param >> 4) * 10 + (c.param & 0xf);
                }
            }
            // A tick lasts 2.5 / tempo seconds, so the defaults give 6 * 2.5 / 125 = 0.12 s per
            // row and 7.68 s for 64 rows.
            seconds += speed * 2.5 / tempo;
            if (jump) {
                break;
            }
        }
        start_row = next_row;
    }
    return seconds;
}

// ---------------------------------------------------------------------------
// song text

namespace {

struct track {
    std::vector<cell> rows;
};

// Parser for one song, used once. line_no_ is the cursor shared by run, block and the error
// messages, so code that moves it must leave it where run can go on. The voice library is held by
// reference and must outlive the reader.
class song_reader {
public:
    song_reader(const std::string &text, const voice_library &lib, std::string where)
        : lib_(lib), where_(std::move(where))
    {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            // '#' starts a comment unless it is a sharp inside a note (C#3).
            for (std::size_t i = 0; i < line.size(); ++i) {
                if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
                    line.erase(i);
                    break;
                }
            }
            lines_.push_back(line);
        }
    }

    // A known keyword with the wrong number of words ends in the error branch too. After a track
    // or pattern, line_no_ stands on its end line and the loop's increment steps past it.
    tracker_module run()
    {
        for (line_no_ = 0; line_no_ < lines_.size(); ++line_no_) {
            const auto words = split(lines_[line_no_]);
            if (words.empty()) {
                continue;
            }
            const std::string &key = words[0];
            if (key == "title") {
                const std::string &l = lines_[line_no_];
                // Taken from the raw line rather than the split words, so runs of spaces inside
                // the title survive.
                const auto at = l.find_first_not_of(" \t", l.find("title") + 5);
                module_.title = at == std::string::npos ? "" : trim(l.substr(at));
            } else if (key == "speed" && words.size() == 2) {
                // Speed and tempo share effect F and are told apart only by value, so their ranges
                // must not overlap.
                speed_ = number(words[1], 1, 31);
            } else if (key == "tempo" && words.size() == 2) {
                tempo_ = number(words[1], 32, 255);
            } else if (key == "pan" && words.size() == 3) {
                // Kept until finish, when the first pattern is known. Channels count from 1 in the
                // text and from 0 here.
                pans_.emplace_back(number(words[1], 1, channel_count) - 1, number(words[2], 0, 255));
            } else if (key == "sample" && words.size() == 4) {
                read_sample(words);
            } else if (key == "track" && words.size() == 2) {
                read_track(words[1]);
            } else if (key == "pattern" && words.size() == 2) {
                read_pattern(words[1]);
            } else if (key == "order" && words.size() >= 2) {
                for (std::size_t i = 1; i < words.size(); ++i) {
                    order_names_.push_back(words[i]);
                }
            } else {
                fail("cannot read '" + trim(lines_[line_no_]) + "'");
            }
        }
        finish();
        return module_;
    }

private:
    [[noreturn]] void fail(const std::string &what) const
    {
        throw std::runtime_error(where_ + ":" + std::to_string(line_no_ + 1) + ": " + what);
    }

    static std::string trim(const std::string &s)
    {
        // Trimming \r as well lets text with CRLF line ends read the same.
        const auto a = s.find_first_not_of(" \t\r");
        if (a == std::string::npos) {
            return "";
        }
        return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
    }

    static std::vector<std::string> split(const std::string &s)
    {
        std::istringstream in(s);
        std::vector<std::string> w;
        for (std::string t; in >> t;) {
            w.push_back(t);
        }
        return w;
    }

    int number(const std::string &s, int lo, int hi) const
    {
        // The length and digit tests come before std::stoi, so it sees at most 9999 and cannot
        // throw. Signs are refused; reference handles its own.
        int v = 0;
        if (s.empty() || s.size() > 4 ||
            !std::all_of(s.begin(), s.end(), [](unsigned char ch) { return std::isdigit(ch); }) ||
            (v = std::stoi(s)) < lo || v > hi) {
            fail("expected a number " + std::to_string(lo) + ".." + std::to_string(hi) + ", got '" + s + "'");
        }
        return v;
    }

    void read_sample(const std::vector<std::string> &w)
    {
        const int slot = number(w[1], 1, sample_slots);
        const auto voice = lib_.find(w[2]);
        if (voice == lib_.end()) {
            fail("unknown sample voice '" + w[2] + "'");
        }
        // The voice is synthesized here, once per sample line. A second line for the same slot
        // replaces the first, even for tracks already read, since cells hold only the slot number.
        mod_sample s = voice->second();
        s.name = w[2];
        s.volume = number(w[3], 0, 64);
        module_.samples[static_cast<std::size_t>(slot - 1)] = std::move(s);
        used_slots_[slot] = true;
    }

    // Read lines up to "end"; returns them with their line numbers.
    std::vector<std::pair<std::size_t, std::vector<std::string>>> block()
    {
        std::vector<std::pair<std::size_t, std::vector<std::string>>> out;
        // Remembered so that a missing end is reported at the line that opened the block, not at
        // the end of the text.
        const std::size_t opened = line_no_;
        for (++line_no_; line_no_ < lines_.size(); ++line_no_) {
            auto w = split(lines_[line_no_]);
            if (w.empty()) {
                continue;
            }
            if (w.size() == 1 && w[0] == "end") {
                block_end_ = line_no_;
                return out;
            }
            out.emplace_back(line_no_, std::move(w));
        }
        line_no_ = opened;
        fail("block has no 'end'");
    }

    // Missing columns leave the cell's defaults, and w[0] exists because block skips blank lines.
    // Instrument numbers are decimal, effects hexadecimal.
    cell read_cell(const std::vector<std::string> &w)
    {
        cell c;
        if (w.size() > 3) {
            fail("a row holds at most: note instrument effect");
        }
        if (w[0] != "---" && w[0] != "...") {
            c.note = parse_note(w[0]);
            if (c.note < 0) {
                fail("bad note '" + w[0] + "' (C-1 .. B-3)");
            }
        }
        if (w.size() > 1 && w[1] != "..") {
            c.sample = number(w[1], 1, sample_slots);
            if (!used_slots_[c.sample]) {
                fail("sample " + w[1] + " is not defined yet");
            }
        }
        if (w.size() > 2 && w[2] != "...") {
            const std::string &e = w[2];
            if (e.size() != 3 ||
                !std::all_of(e.begin(), e.end(), [](unsigned char ch) { return std::isxdigit(ch); })) {
                fail("bad effect '" + e + "'");
            }
            // C40 becomes 0xC40: effect 0xC with parameter 0x40, which is 64.
            const int v = std::stoi(e, nullptr, 16);
            c.effect = v >> 8;
            c.param = v & 0xff;
        }
        return c;
    }

    void read_track(const std::string &name)
    {
        if (tracks_.count(name)) {
            fail("track '" + name + "' defined twice");
        }
        track t;
        for (auto &[no, words] : block()) {
            line_no_ = no;
            t.rows.push_back(read_cell(words));
        }
        // The loop left line_no_ on the last row; without this, run would go on to the word end
        // and refuse it.
        line_no_ = block_end_;
        if (t.rows.empty()) {
            fail("track '" + name + "' is empty");
        }
        tracks_[name] = std::move(t);
    }

    // One channel of a pattern: track references like  bass  bass+5  lead@10  hats*3  .16 (rests)
    struct track_ref {
        std::string name;
        // A voice of 0 keeps each cell's own sample. A nonzero rests makes the reference pure
        // silence, with the other fields unused.
        int shift = 0, voice = 0, times = 1, rests = 0;
    };

    // lead-12@10*2 gives shift -12, voice 10 and times 2, and .16 gives rests 16. The cursor i
    // only moves forward, so modifiers out of order, as in lead*2@10, leave text over and fail the
    // last check.
    track_ref reference(const std::string &text)
    {
        track_ref r;
        if (text.size() > 1 && text[0] == '.') {
            r.rests = number(text.substr(1), 1, pattern_rows);
            return r;
        }
        std::size_t i = 0;
        while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) {
            ++i;
        }
        r.name = text.substr(0, i);
        if (r.name.empty() || std::isdigit(static_cast<unsigned char>(r.name[0]))) {
            fail("bad track reference '" + text + "'");
        }
        // Each modifier is optional, in this order: +N or -N, @N, *N.
        const auto digits = [&](std::size_t from) {
            // Callers pass the position after the sign; i ends up behind the last digit, ready for
            // the next modifier.
            std::size_t j = from;
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
                ++j;
            }
            if (j == from) {
                fail("bad track reference '" + text + "'");
            }
            const std::string d = text.substr(from, j - from);
            i = j;
            return d;
        };
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            const int sign = text[i] == '-' ? -1 : 1;
            r.shift = sign * number(digits(i + 1), 0, note_count);
        }
        if (i < text.size() && text[i] == '@') {
            r.voice = number(digits(i + 1), 1, sample_slots);
            if (!used_slots_[r.voice]) {
                fail("sample " + std::to_string(r.voice) + " is not defined yet");
            }
        }
        if (i < text.size() && text[i] == '*') {
            r.times = number(digits(i + 1), 1, pattern_rows);
        }
        if (i != text.size()) {
            fail("bad track reference '" + text + "'");
        }
        return r;
    }

    std::vector<cell> read_channel(const std::vector<std::string> &refs)
    {
        std::vector<cell> out;
        for (std::size_t i = 1; i < refs.size(); ++i) {
            const track_ref ref = reference(refs[i]);
            if (ref.rests) {
                out.resize(out.size() + static_cast<std::size_t>(ref.rests));
                continue;
            }
            const auto t = tracks_.find(ref.name);
            if (t == tracks_.end()) {
                fail("unknown track '" + ref.name + "'");
            }
            for (int k = 0; k < ref.times; ++k) {
                // Each cell is copied, so the stored track stays unchanged for its next use.
                for (cell c : t->second.rows) {
                    // Cells without a note keep their sample and effect. G-2 is 19, so +5 makes it
                    // 24, which is C-3, while B-3 with +1 leaves the range.
                    if (c.note >= 0) {
                        if (ref.voice) {
                            c.sample = ref.voice;
                        }
                        c.note += ref.shift;
                        if (c.note < 0 || c.note >= note_count) {
                            fail("'" + refs[i] + "' leaves the note range");
                        }
                    }
                    out.push_back(c);
                }
            }
        }
        return out;
    }

    void read_pattern(const std::string &name)
    {
        if (pattern_index_.count(name)) {
            fail("pattern '" + name + "' defined twice");
        }
        // Channels the block does not list keep their default cells.
        pattern p{};
        std::array<bool, channel_count> seen{};
        for (auto &[no, words] : block()) {
            line_no_ = no;
            const int ch = number(words[0], 1, channel_count) - 1;
            if (seen[static_cast<std::size_t>(ch)]) {
                fail("channel " + words[0] + " given twice");
            }
            seen[static_cast<std::size_t>(ch)] = true;
            const auto cells = read_channel(words);
            // No padding or cutting is done: a 16-row bass needs something like bass*3 .16 to make
            // 48 + 16 = 64.
            if (cells.size() != pattern_rows) {
                fail("channel " + words[0] + " has " + std::to_string(cells.size()) +
                     " rows, a pattern has 64");
            }
            for (int r = 0; r < pattern_rows; ++r) {
                p[static_cast<std::size_t>(r)][static_cast<std::size_t>(ch)] =
                    cells[static_cast<std::size_t>(r)];
            }
        }
        line_no_ = block_end_;
        pattern_index_[name] = defined_.size();
        defined_.push_back(p);
    }

    void finish()
    {
        line_no_ = lines_.size() - 1;
        // This check also guarantees that module_.patterns[0] exists for the settings below.
        if (order_names_.empty()) {
            fail("no order list");
        }
        if (order_names_.size() > 128) {
            fail("order list longer than 128");
        }
        // Only patterns the order list plays go into the file, numbered by first use.
        std::map<std::string, int> number_of;
        for (const std::string &n : order_names_) {
            const auto it = pattern_index_.find(n);
            if (it == pattern_index_.end()) {
                fail("order names unknown pattern '" + n + "'");
            }
            // An order of A B A stores A as 0 and B as 1 and becomes 0 1 0. The first entry is
            // therefore always pattern 0, where the settings below go.
            if (!number_of.count(n)) {
                number_of[n] = static_cast<int>(module_.patterns.size());
                module_.patterns.push_back(defined_[it->second]);
            }
            module_.order.push_back(number_of[n]);
        }
        // Speed and tempo go into the very first row, in channels with a free effect column.
        auto &first = module_.patterns[0][0];
        // Taken from the back, so tempo is placed first and speed second, trying the highest
        // channel first. Both are written even when the song leaves the defaults.
        std::vector<std::pair<int, int>> settings = {{0xF, speed_}, {0xF, tempo_}};
        // Channels that start silent take them first, so the ones that play at once keep
        // their column for the pan setting below.
        for (bool with_note : {false, true}) {
            for (int ch = channel_count - 1; ch >= 0 && !settings.empty(); --ch) {
                cell &c = first[static_cast<std::size_t>(ch)];
                if (c.has_effect() || (c.note >= 0) != with_note) {
                    continue;
                }
                c.effect = settings.back().first;
                c.param = settings.back().second;
                settings.pop_back();
            }
        }
        if (!settings.empty()) {
            fail("first row needs two free effect columns for speed and tempo");
        }
        // Stereo placement (8xx) goes in each channel's first free effect column.
        for (auto [ch, pan] : pans_) {
            // Only the first pattern is searched. If speed or tempo took this channel's row 0, the
            // pan lands on the next row with a free column.
            auto row =
                std::find_if(module_.patterns[0].begin(), module_.patterns[0].end(),
                             [&](const auto &r) { return !r[static_cast<std::size_t>(ch)].has_effect(); });
            if (row == module_.patterns[0].end()) {
                fail("no free effect column for pan in channel " + std::to_string(ch + 1));
            }
            (*row)[static_cast<std::size_t>(ch)].effect = 0x8;
            (*row)[static_cast<std::size_t>(ch)].param = pan;
        }
    }

    const voice_library &lib_;
    std::string where_;
    std::vector<std::string> lines_;
    std::size_t line_no_ = 0;
    std::size_t block_end_ = 0;
    tracker_module module_;
    int speed_ = 6, tempo_ = 125;
    std::vector<std::pair<int, int>> pans_;
    // Indexed by the slot number as written, from 1, so entry 0 is unused.
    std::array<bool, sample_slots + 1> used_slots_{};
    std::map<std::string, track> tracks_;
    // Position in defined_, which can differ from the number finish gives the pattern in the file.
    std::map<std::string, std::size_t> pattern_index_;
    std::vector<pattern> defined_;
    std::vector<std::string> order_names_;
};

}   // namespace

// Makes a fresh reader per call, since run leaves its results in the members. Bad text throws
// std::runtime_error, prefixed with where and the line number.
tracker_module parse_song(const std::string &text, const voice_library &lib, const std::string &where)
{
    return song_reader(text, lib, where).run();
}

}   // namespace snd
