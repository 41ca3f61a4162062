// A copy of the game's media tree in a fresh temporary folder, to damage at
// will: the one way the tests make a media tree of their own.
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include "png_write.h"
#include "test_paths.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

class media_tree {
public:
    // A copy of the source tree's media.
    media_tree() : media_tree(test_paths::source_dir, {})
    {
    }
    // A copy of the media under `repository`, less the files and folders
    // `missing` names (paths such as "images/right/idle0.png").
    media_tree(const std::filesystem::path &repository, const std::vector<std::string> &missing)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "media-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        for (const char *folder : {"images", "sounds", "music"}) {
            std::filesystem::copy(repository / folder, root_ / folder,
                                  std::filesystem::copy_options::recursive);
        }
        for (const std::string &path : missing) {
            remove(path);
        }
        remove_at_exit(root_, true);
    }
    ~media_tree()
    {
        remove_at_exit(root_, false);
        std::filesystem::remove_all(root_);
    }
    media_tree(const media_tree &) = delete;
    media_tree &operator=(const media_tree &) = delete;

    const std::filesystem::path &root() const
    {
        return root_;
    }
    std::filesystem::path operator/(const std::string &path) const
    {
        return root_ / path;
    }

    std::string bytes(const std::string &path) const
    {
        std::ifstream in(root_ / path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void write(const std::string &path, const std::string &bytes) const
    {
        std::ofstream(root_ / path, std::ios::binary | std::ios::trunc) << bytes;
    }
    void remove(const std::string &path) const
    {
        std::filesystem::remove_all(root_ / path);
    }

    // Keeps only the top-left w x h of a picture, still a PNG with alpha.
    bool crop_png(const std::string &path, int w, int h) const
    {
        SDL_Surface *whole = IMG_Load((root_ / path).c_str());
        if (whole == nullptr) {
            return false;
        }
        SDL_Surface *rgba =
            SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x000000ff, 0x0000ff00, 0x00ff0000, 0xff000000);
        SDL_SetAlpha(whole, 0, 0);   // copy the pixels and their alpha as they are
        SDL_BlitSurface(whole, nullptr, rgba, nullptr);
        SDL_FreeSurface(whole);
        SDL_LockSurface(rgba);
        const png_pixels pixels{static_cast<const std::uint8_t *>(rgba->pixels), w, h, 4,
                                static_cast<std::size_t>(rgba->pitch)};
        const bool written = write_png((root_ / path).string(), pixels);
        SDL_UnlockSurface(rgba);
        SDL_FreeSurface(rgba);
        return written;
    }

private:
    // A process that ends by exit() with a tree of its own still alive (a
    // death test's child, which built its own fixture) removes the tree then.
    // A forked child leaves its parent's trees to the parent.
    static void remove_at_exit(const std::filesystem::path &root, bool alive)
    {
        struct tree_of {
            std::filesystem::path root;
            pid_t process;
        };
        static std::vector<tree_of> trees;
        static const bool registered = [] {
            std::atexit([] {
                for (const tree_of &t : trees) {
                    if (t.process == getpid()) {
                        std::error_code ignored;
                        std::filesystem::remove_all(t.root, ignored);
                    }
                }
            });
            return true;
        }();
        static_cast<void>(registered);
        if (alive) {
            trees.push_back({root, getpid()});
        } else {
            std::erase_if(trees, [&](const tree_of &t) { return t.root == root; });
        }
    }

    std::filesystem::path root_;
};
