// The process's surroundings on Windows: its working folder, its error text
// and the desktop layer's hooks that are the system's business here.
#include "desktop.h"
#include "windows_platform.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const wchar_t *box_title = L"SPARKBLADE";
constexpr DWORD longest_path = 32768;
constexpr unsigned pipe_bytes = 4096;

std::mutex text_lock;
std::string error_text;     // everything written on stderr
std::thread copier;         // reads the pipe stderr now writes into
int original_stderr = -1;   // where stderr went before: a console or a file, if any
bool shown = false;

void copy_errors(int from)
{
    std::vector<char> chunk(pipe_bytes);
    for (;;) {
        const int got = _read(from, chunk.data(), static_cast<unsigned>(chunk.size()));
        if (got <= 0) {
            break;
        }
        if (original_stderr >= 0) {
            _write(original_stderr, chunk.data(), static_cast<unsigned>(got));
        }
        const std::lock_guard<std::mutex> hold(text_lock);
        error_text.append(chunk.data(), static_cast<std::size_t>(got));
    }
    _close(from);
}

// Ends the copy: the pipe is closed on the game's side and read to its end.
void finish_copy()
{
    if (!copier.joinable()) {
        return;
    }
    std::fflush(stderr);
    const int null_device = _open("NUL", _O_WRONLY);
    _dup2(null_device, _fileno(stderr));   // the pipe's last writer goes
    _close(null_device);
    copier.join();
}

std::wstring wide(const std::string &text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

}   // namespace

void windows_platform::keep_error_text()
{
    const int written = _fileno(stderr);
    if (written >= 0) {
        original_stderr = _dup(written);
        _setmode(original_stderr, _O_BINARY);   // lines end in \n, as the game writes them and as on Linux
    }
    std::array<int, 2> ends{};
    if (_pipe(ends.data(), pipe_bytes, _O_BINARY | _O_NOINHERIT) != 0) {
        return;
    }
    if (written >= 0) {
        _dup2(ends[1], written);
    } else {
        std::freopen("NUL", "w", stderr);   // a windowed program started without streams
        _dup2(ends[1], _fileno(stderr));
    }
    _close(ends[1]);
    _setmode(_fileno(stderr), _O_BINARY);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    copier = std::thread(copy_errors, ends[0]);
}

void windows_platform::show_errors()
{
    finish_copy();
    if (shown) {
        return;
    }
    shown = true;
    const std::lock_guard<std::mutex> hold(text_lock);
    if (error_text.rfind("Error:", 0) != 0 && error_text.find("\nError:") == std::string::npos) {
        return;   // warnings and notes stay on stderr
    }
    MessageBoxW(nullptr, wide(error_text).c_str(), box_title, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

bool windows_platform::work_beside_executable()
{
    std::wstring path(longest_path, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), longest_path);
    if (length == 0 || length >= longest_path) {
        std::fprintf(stderr, "Error: Cannot find the game's folder\n");
        return false;
    }
    path.resize(length);
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos || SetCurrentDirectoryW(path.substr(0, slash + 1).c_str()) == 0) {
        std::fprintf(stderr, "Error: Cannot work in the game's folder\n");
        return false;
    }
    return true;
}

// Windows ends a windowed program through its window (SDL's quit event) or
// by ending its process outright: there are no signals to catch.
void desktop::end_if_signalled()
{
}

void desktop::catch_termination_signals()
{
}

// SDL 1.2 on Windows draws through GDI (windib) unless the player names
// another driver: DirectX 5 modes are gone from today's systems.
void desktop::choose_video_driver()
{
    const char *named = std::getenv("SDL_VIDEODRIVER");
    if (named == nullptr || *named == '\0') {
        _putenv_s("SDL_VIDEODRIVER", "windib");
    }
}
