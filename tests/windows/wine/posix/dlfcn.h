// dlsym(RTLD_NEXT, name) on Windows: the null platform passes drawing on to
// the library's own function, which lives in SDL.dll (or SDL_mixer.dll).
#pragma once

#include <windows.h>

#include <array>

// The libraries after the program, in the order the dynamic linker would look.
inline void *const RTLD_NEXT = nullptr;

// The library's own function `name`, or null.
inline void *dlsym(void * /*after*/, const char *name)
{
    for (const char *library : std::array<const char *, 2>{"SDL.dll", "SDL_mixer.dll"}) {
        if (HMODULE module = GetModuleHandleA(library); module != nullptr) {
            if (FARPROC found = GetProcAddress(module, name); found != nullptr) {
                return reinterpret_cast<void *>(found);
            }
        }
    }
    return nullptr;
}
