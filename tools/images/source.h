// The generator's text sources (tools/images/data/*.txt).
//
// A source file is a list of [sections]. Lines starting with '#' are comments
// and blank lines are skipped; " # " starts a comment at the end of a line.
// Other lines are kept as written, so a section holds either "key value
// value..." lines or a pixel map.
#pragma once

#include "image.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace art {

// One [section] of a source file: its name and its lines, trimmed.
struct text_section {
    std::string name;
    std::vector<std::string> lines;

    // The words after `key` on the line that starts with it; throws if there is none.
    std::vector<std::string> words(const std::string &key) const;
    // True when a line starts with `key`.
    bool has(const std::string &key) const;
    // The index-th value after `key`, as a number; throws if missing.
    double num(const std::string &key, std::size_t index = 0) const;
};

// A whole source file, read at construction; throws if it cannot be read or parsed.
class text_source {
public:
    explicit text_source(const std::string &path);
    // The section named `name`; throws if there is none.
    const text_section &section(std::string_view name) const;

private:
    std::string path;
    std::vector<text_section> sections;
};

// The words of a line, split at blanks.
std::vector<std::string> split(const std::string &line);
// A colour written "#rrggbb" (opaque) or "#rrggbbaa"; throws on anything else.
rgba parse_colour(const std::string &text);

// Named colour ramps, each lightest first, read from "name #colour #colour..." lines.
class palette {
public:
    explicit palette(const text_section &section);
    // The ramp called `name`; throws if there is none.
    const std::vector<rgba> &ramp(std::string_view name) const;
    // One shade of a ramp, the darkest when `shade` runs past its end.
    rgba colour(std::string_view name, std::size_t shade = 0) const;

private:
    std::map<std::string, std::vector<rgba>, std::less<>> ramps;
};

}   // namespace art
