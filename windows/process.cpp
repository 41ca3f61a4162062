// The process's surroundings on Windows: its working folder, its error text
// and the desktop layer's hooks that are the system's business here.
#include "desktop.h"
#include "windows_platform.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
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
// Written last into the pipe when the game ends: the copy stops on it rather
// than waiting for the pipe's end, which Wine now and then never reports. No
// message of the game's holds this byte.
constexpr char end_of_text = '\0';
// How long the end waits for the copy to reach that mark before it lets the
// copy go: a game that never closes would be worse than a lost line.
constexpr std::chrono::seconds copy_deadline{5};

std::mutex text_lock;
std::condition_variable copy_ended_signal;
std::string error_text;            // everything written on stderr
bool copy_ended = false;           // the copy has stopped reading (under text_lock)
std::atomic<bool> ending{false};   // the end mark is on its way
std::thread copier;                // reads the pipe stderr now writes into
int original_stderr = -1;          // where stderr went before: a console or a file, if any
bool shown = false;

// Keeps one piece read from the pipe; says whether it closed the text.
bool keep_errors(const char *piece, std::size_t size)
{
    const bool last = ending && size > 0 && piece[size - 1] == end_of_text;
    if (last) {
        --size;
    }
    if (original_stderr >= 0 && size > 0) {
        _write(original_stderr, piece, static_cast<unsigned>(size));
    }
    const std::lock_guard<std::mutex> hold(text_lock);
    error_text.append(piece, size);
    return last;
}

void copy_errors(int from)
{
    std::vector<char> chunk(pipe_bytes);
    for (;;) {
        const int got = _read(from, chunk.data(), static_cast<unsigned>(chunk.size()));
        if (got <= 0 || keep_errors(chunk.data(), static_cast<std::size_t>(got))) {
            break;
        }
    }
    _close(from);
    const std::lock_guard<std::mutex> hold(text_lock);
    copy_ended = true;
    copy_ended_signal.notify_all();
}

// Ends the copy: the end mark goes down the pipe behind everything written,
// the copy reads up to it, and stderr then writes to nothing.
void finish_copy()
{
    if (!copier.joinable()) {
        return;
    }
    std::fflush(stderr);
    ending = true;
    _write(_fileno(stderr), &end_of_text, 1);
    bool ended = false;
    {
        std::unique_lock<std::mutex> hold(text_lock);
        ended = copy_ended_signal.wait_for(hold, copy_deadline, [] { return copy_ended; });
    }
    if (ended) {
        copier.join();
    } else {
        copier.detach();
    }
    const int null_device = _open("NUL", _O_WRONLY);
    _dup2(null_device, _fileno(stderr));
    _close(null_device);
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
