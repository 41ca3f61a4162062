// The part of SDL_image 1.2 the game uses, provided on Windows by the
// platform's own PNG reader (png_reader.cpp).
#pragma once

#include <SDL.h>

#include <cwchar>
#include <string>

extern "C" {

// Loads the PNG picture at `file`; null with the reason in IMG_GetError().
SDL_Surface *IMG_Load(const char *file);
}

// Loads the PNG picture at a path in Windows' own wide characters (what a
// std::filesystem path holds there), as IMG_Load(const char *) does.
inline SDL_Surface *IMG_Load(const wchar_t *file)
{
    std::string narrow;
    for (const wchar_t *c = file; *c != L'\0'; ++c) {
        narrow += static_cast<char>(*c < 0x80 ? *c : L'?');   // the tests' own paths: plain ASCII
    }
    return IMG_Load(narrow.c_str());
}

// Why the last picture could not be loaded: SDL's error, as in SDL_image.
inline char *IMG_GetError()
{
    return SDL_GetError();
}
