// Reader for the generator's text sources (tools/images/data/*.txt).
//
// A source file is a list of [sections]. Lines starting with '#' are
// comments and blank lines are skipped. Other lines are kept as written, so
// a section can hold either "key value value..." lines or a pixel map.
#pragma once

#include "image.h"

#include <map>
#include <string>
#include <vector>

namespace art {

struct Section {
    std::string name;
    std::vector<std::string> lines;
    // The line whose first word is key, split into words after the key.
    // Throws if missing.
    std::vector<std::string> words(const std::string& key) const;
    bool has(const std::string& key) const;
    double num(const std::string& key, std::size_t index = 0) const;
};

class Source {
public:
    explicit Source(const std::string& path);
    const Section& section(const std::string& name) const;
    bool has(const std::string& name) const;
    // All sections whose name starts with prefix, in file order.
    std::vector<const Section*> starting_with(const std::string& prefix) const;

private:
    std::string path_;
    std::vector<Section> sections_;
};

std::vector<std::string> split(const std::string& line);
// "#rrggbb" or "#rrggbbaa"
Rgba parse_colour(const std::string& text);

// Named colour ramps: name -> shades from lightest to darkest.
class Palette {
public:
    explicit Palette(const Section& s);
    const std::vector<Rgba>& ramp(const std::string& name) const;
    Rgba colour(const std::string& name, std::size_t shade = 0) const;

private:
    std::map<std::string, std::vector<Rgba>> ramps_;
};

} // namespace art
