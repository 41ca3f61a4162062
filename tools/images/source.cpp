/*
 * Reads a sectioned text file into memory and answers lookups on it. The text_source constructor
 * drops comments and blank lines and files each remaining line under the latest section header. A
 * text_section keeps its lines as text and splits them again on each lookup, while palette parses
 * its section once, through split and parse_colour, into a map of ramps. References returned by
 * section and ramp point into the object that was asked, so it must outlive them.
 */
#include "source.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace art {
namespace {

constexpr std::size_t opaque_colour_length = 7;        // "#rrggbb"
constexpr std::size_t translucent_colour_length = 9;   // "#rrggbbaa"

// The line's text without its trailing " # comment" and blanks; colours are "#rrggbb".
std::string without_trailing_comment(std::string line)
{
    // The blank after '#' tells a comment from a colour: "sky #a0c0ff # pale" is cut at the second
    // '#', not the first.
    const auto hash = line.find(" # ");
    if (hash != std::string::npos) {
        line.erase(hash);
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
        line.pop_back();
    }
    return line;
}

}   // namespace

std::vector<std::string> split(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;) {
        out.push_back(word);
    }
    return out;
}

rgba parse_colour(const std::string &text)
{
    // The length is checked first, so text[0] and the two-digit reads below stay inside the
    // string.
    const bool sized = text.size() == opaque_colour_length || text.size() == translucent_colour_length;
    if (!sized || text[0] != '#') {
        throw std::runtime_error("bad colour " + text);
    }
    // Reads two hex digits starting at `at`: "#ff8000" gives 255, 128 and 0 from positions 1, 3
    // and 5.
    auto byte = [&](std::size_t at) {
        return static_cast<std::uint8_t>(std::stoi(text.substr(at, 2), nullptr, 16));
    };
    const std::uint8_t alpha = text.size() == translucent_colour_length ? byte(7) : std::uint8_t{255};
    return {byte(1), byte(3), byte(5), alpha};
}

std::vector<std::string> text_section::words(const std::string &key) const
{
    // The first matching line wins, and the key must equal its whole first word. A key with
    // nothing after it gives an empty list, not an exception.
    for (const auto &line : lines) {
        auto found = split(line);
        if (!found.empty() && found[0] == key) {
            found.erase(found.begin());
            return found;
        }
    }
    throw std::runtime_error("[" + name + "] has no " + key);
}

bool text_section::has(const std::string &key) const
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &line) {
        const auto found = split(line);
        return !found.empty() && found[0] == key;
    });
}

double text_section::num(const std::string &key, std::size_t index) const
{
    const auto values = words(key);
    if (index >= values.size()) {
        throw std::runtime_error("[" + name + "] " + key + " has too few values");
    }
    return std::stod(values[index]);
}

text_source::text_source(const std::string &path) : path(path)
{
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot open " + path);
    }
    for (std::string line; std::getline(in, line);) {
        // Files with CRLF line ends leave a '\r' here; it must go before the blank test, or an
        // empty line would count as text.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const auto first = line.find_first_not_of(" \t");
        // This holds in pixel maps too, so a row there cannot begin with '#', nor with '[', which
        // opens a section.
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        if (line[first] == '[') {
            const auto close = line.find(']', first);
            if (close == std::string::npos) {
                throw std::runtime_error(path + ": bad section line " + line);
            }
            sections.push_back({line.substr(first + 1, close - first - 1), {}});
            continue;
        }
        if (sections.empty()) {
            throw std::runtime_error(path + ": text before the first section");
        }
        // The end is trimmed before the indent is cut. `first` stays valid because the character
        // there is neither blank nor '#', so both cuts fall after it. Blanks inside the line
        // survive.
        sections.back().lines.push_back(without_trailing_comment(line).substr(first));
    }
}

const text_section &text_source::section(std::string_view name) const
{
    // If a name is repeated, the earliest section is returned.
    const auto found = std::find_if(sections.begin(), sections.end(),
                                    [&](const text_section &section) { return section.name == name; });
    if (found == sections.end()) {
        throw std::runtime_error(path + ": no section [" + std::string(name) + "]");
    }
    return *found;
}

palette::palette(const text_section &section)
{
    for (const auto &line : section.lines) {
        const auto words = split(line);
        // Requiring one colour per name means no ramp is ever empty, which colour() relies on.
        if (words.size() < 2) {
            throw std::runtime_error("[" + section.name + "] bad line: " + line);
        }
        std::vector<rgba> shades;
        for (std::size_t i = 1; i < words.size(); ++i) {
            shades.push_back(parse_colour(words[i]));
        }
        // A repeated name replaces the earlier ramp.
        ramps[words[0]] = shades;
    }
}

const std::vector<rgba> &palette::ramp(std::string_view name) const
{
    const auto found = ramps.find(name);
    if (found == ramps.end()) {
        throw std::runtime_error("no colour named " + std::string(name));
    }
    return found->second;
}

rgba palette::colour(std::string_view name, std::size_t shade) const
{
    const auto &shades = ramp(name);
    // With three shades, asking for shade 5 gives index 2. The subtraction would wrap around on an
    // empty ramp.
    return shades[std::min(shade, shades.size() - 1)];
}

}   // namespace art
