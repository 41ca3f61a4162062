#include "source.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace art {

std::vector<std::string> split(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

Rgba parse_colour(const std::string& text)
{
    if (text.size() != 7 && text.size() != 9)
        throw std::runtime_error("bad colour " + text);
    if (text[0] != '#')
        throw std::runtime_error("bad colour " + text);
    auto byte = [&](std::size_t i) { return std::uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)); };
    return {byte(1), byte(3), byte(5), text.size() == 9 ? byte(7) : std::uint8_t(255)};
}

std::vector<std::string> Section::words(const std::string& key) const
{
    for (const auto& l : lines) {
        auto w = split(l);
        if (!w.empty() && w[0] == key) {
            w.erase(w.begin());
            return w;
        }
    }
    throw std::runtime_error("[" + name + "] has no " + key);
}

bool Section::has(const std::string& key) const
{
    for (const auto& l : lines) {
        auto w = split(l);
        if (!w.empty() && w[0] == key)
            return true;
    }
    return false;
}

double Section::num(const std::string& key, std::size_t index) const
{
    const auto w = words(key);
    if (index >= w.size())
        throw std::runtime_error("[" + name + "] " + key + " has too few values");
    return std::stod(w[index]);
}

Source::Source(const std::string& path) : path_(path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        if (line[first] == '[') {
            const auto close = line.find(']', first);
            if (close == std::string::npos)
                throw std::runtime_error(path + ": bad section line " + line);
            sections_.push_back({line.substr(first + 1, close - first - 1), {}});
            continue;
        }
        if (sections_.empty())
            throw std::runtime_error(path + ": text before the first section");
        // trailing comments on key lines ("value  # note"; colours are "#rrggbb")
        const auto hash = line.find(" # ");
        if (hash != std::string::npos)
            line.erase(hash);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        sections_.back().lines.push_back(line.substr(first));
    }
}

const Section& Source::section(const std::string& name) const
{
    for (const auto& s : sections_)
        if (s.name == name)
            return s;
    throw std::runtime_error(path_ + ": no section [" + name + "]");
}

bool Source::has(const std::string& name) const
{
    for (const auto& s : sections_)
        if (s.name == name)
            return true;
    return false;
}

std::vector<const Section*> Source::starting_with(const std::string& prefix) const
{
    std::vector<const Section*> out;
    for (const auto& s : sections_)
        if (s.name.rfind(prefix, 0) == 0)
            out.push_back(&s);
    return out;
}

Palette::Palette(const Section& s)
{
    for (const auto& l : s.lines) {
        auto w = split(l);
        if (w.size() < 2)
            throw std::runtime_error("[" + s.name + "] bad line: " + l);
        std::vector<Rgba> shades;
        for (std::size_t i = 1; i < w.size(); ++i)
            shades.push_back(parse_colour(w[i]));
        ramps_[w[0]] = shades;
    }
}

const std::vector<Rgba>& Palette::ramp(const std::string& name) const
{
    auto it = ramps_.find(name);
    if (it == ramps_.end())
        throw std::runtime_error("no colour named " + name);
    return it->second;
}

Rgba Palette::colour(const std::string& name, std::size_t shade) const
{
    const auto& r = ramp(name);
    return r[std::min(shade, r.size() - 1)];
}

} // namespace art
