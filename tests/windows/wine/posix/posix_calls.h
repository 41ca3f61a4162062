// The few POSIX calls the game's test suite makes, on Windows, so that the
// suite compiles for Wine unchanged: forced in front of each of its units.
#pragma once

#ifdef __cplusplus
// SDL's header renames main to SDL_main on Windows, for its own start-up
// module; a test program's main is the process's entry, and the game's
// SDL_main is demo.cpp's.
#include <SDL.h>
#undef main

#include <direct.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <windows.h>

#include <cstring>
#include <string>

// Sets (or with `replace` 0 keeps) an environment variable, as setenv does.
inline int setenv(const char *name, const char *value, int replace)
{
    if (replace == 0 && std::getenv(name) != nullptr) {
        return 0;
    }
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

// Takes a variable out of the environment, as unsetenv does.
inline int unsetenv(const char *name)
{
    return _putenv_s(name, "") == 0 ? 0 : -1;
}

// Makes a fresh folder from a name ending in XXXXXX, as mkdtemp does.
inline char *mkdtemp(char *pattern)
{
    const std::size_t size = std::strlen(pattern) + 1;
    const std::string tried(pattern);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::memcpy(pattern, tried.c_str(), size);
        if (_mktemp_s(pattern, size) != 0) {
            return nullptr;
        }
        if (_mkdir(pattern) == 0) {
            return pattern;
        }
    }
    return nullptr;
}

namespace posix_calls {

inline void CALLBACK end_the_process(PVOID /*unused*/, BOOLEAN /*fired*/)
{
    std::fputs("the time limit has passed\n", stderr);
    TerminateProcess(GetCurrentProcess(), 142);   // as a shell reports SIGALRM: 128 + 14
}

}   // namespace posix_calls

// Ends the process after `seconds`, as SIGALRM's default action does.
inline unsigned alarm(unsigned seconds)
{
    HANDLE timer = nullptr;
    CreateTimerQueueTimer(&timer, nullptr, posix_calls::end_the_process, nullptr, seconds * 1000, 0,
                          WT_EXECUTEONLYONCE);
    return 0;
}
#endif
