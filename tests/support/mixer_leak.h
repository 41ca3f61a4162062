// SDL_mixer 1.2 keeps the file handle of a tune it cannot even start to read
// (an empty .mod): 64 bytes, once, inside the library. mixer_leak.cpp tells
// the leak checker so; a program that loads damaged tunes compiles it in.
// The suppression needs full allocation stacks to see who allocated, which are
// slow: only the child processes started while a full_leak_stacks lives get them.
#pragma once

#include <cstdlib>
#include <string>

class full_leak_stacks {
public:
    full_leak_stacks()
    {
        const char *options = std::getenv("ASAN_OPTIONS");
        had_options_ = options != nullptr;
        saved_ = had_options_ ? options : "";
        setenv("ASAN_OPTIONS", (saved_ + ":fast_unwind_on_malloc=0").c_str(), 1);
    }
    ~full_leak_stacks()
    {
        if (had_options_) {
            setenv("ASAN_OPTIONS", saved_.c_str(), 1);
        } else {
            unsetenv("ASAN_OPTIONS");
        }
    }
    full_leak_stacks(const full_leak_stacks &) = delete;
    full_leak_stacks &operator=(const full_leak_stacks &) = delete;

private:
    bool had_options_ = false;
    std::string saved_;
};
