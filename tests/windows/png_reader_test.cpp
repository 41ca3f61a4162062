// The Windows platform's PNG reader (windows/png_reader.cpp) against SDL_image
// 1.2: for every committed picture, every picture case of the hostile-media
// table and the PNG layouts the game's pictures do not use, the game's
// outcome (the file check, then the loader, then the conversion for the
// screen) must be the same picture on the 16-bit screen, every pixel's colour
// and opacity, or the same refusal. The surfaces' own layouts and the
// libraries' wording of a refusal are theirs, and differ between SDL 1.2's
// builds (classic SDL 1.2 and sdl12-compat). Here on Linux's libpng, and
// again with the reader as built for Windows, on its own libpng, under Wine.
#include "png_cases.h"
#include "png_reader.h"
#include "support/child_process.h"
#include "support/headless.h"
#include "windows_paths.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A folder of its own holding every case, the working folder while it lives.
class cases_folder {
public:
    cases_folder()
    {
        std::string pattern = (fs::temp_directory_path() / "png-cases-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        cases_ = png_cases::write_all(windows_paths::source_dir, root_);
        previous_ = fs::current_path();
        fs::current_path(root_);
    }
    ~cases_folder()
    {
        fs::current_path(previous_);
        fs::remove_all(root_);
    }
    cases_folder(const cases_folder &) = delete;
    cases_folder &operator=(const cases_folder &) = delete;

    const fs::path &root() const
    {
        return root_;
    }
    std::vector<png_cases::picture> &cases()
    {
        return cases_;
    }

private:
    fs::path root_;
    fs::path previous_;
    std::vector<png_cases::picture> cases_;
};

// The table's cases that only a Unix file system has.
void add_unix_cases(cases_folder &folder)
{
    mkfifo("crafted/fifo.png", 0600);
    fs::create_symlink("itself.png", "crafted/itself.png");
    std::ofstream("crafted/not-a-folder") << "not a folder";
    folder.cases().push_back({"a FIFO as a picture", "crafted/fifo.png", true});
    folder.cases().push_back({"a picture linked to itself", "crafted/itself.png", true});
    folder.cases().push_back({"a file where a folder should be", "crafted/not-a-folder/idle0.png", true});
}

// In a child process: opens the game's screen and prints each case's outcome
// with `load` as IMG_Load, one a line; the child's status.
int print_outcomes(SDL_Surface *(*load)(const char *), const std::vector<png_cases::picture> &cases)
{
    if (!png_cases::open_game_screen()) {
        std::fprintf(stderr, "no screen: %s\n", SDL_GetError());
        return 1;
    }
    for (const png_cases::picture &c : cases) {
        std::printf("%s\n", png_cases::outcome(load, c.path).c_str());
    }
    return 0;
}

TEST(WindowsPictures, TheReaderGivesWhatSdlImageGivesForEveryCase)
{
    cases_folder folder;
    add_unix_cases(folder);
    ASSERT_GT(folder.cases().size(), 90u);
    // The file check counts every accepted picture's pixels against one
    // budget for the process, so each loader has a process of its own.
    const auto outcomes_in_child = [&](SDL_Surface *(*load)(const char *)) {
        child::process child = child::process::run({}, [&] { return print_outcomes(load, folder.cases()); });
        const auto ending = child.wait();
        EXPECT_TRUE(ending && ending->exited_with(0)) << child.err();
        return child.out();
    };
    std::istringstream reference(outcomes_in_child(IMG_Load));
    std::istringstream ours(outcomes_in_child(png_reader::load));
    for (const png_cases::picture &c : folder.cases()) {
        std::string expected;
        std::string got;
        std::getline(reference, expected);
        std::getline(ours, got);
        EXPECT_FALSE(expected.empty()) << c.name;
        EXPECT_EQ(png_cases::held(c, got), png_cases::held(c, expected)) << c.name << " (" << c.path << ")";
    }
}

// The same reader as built for Windows, on the libpng the game ships, run
// under Wine (WINEPREFIX names the check's prefix), against SDL_image here.
TEST(WindowsPictures, TheReaderBuiltForWindowsGivesWhatSdlImageGivesHere)
{
    const char *prefix = std::getenv("WINEPREFIX");
    ASSERT_NE(prefix, nullptr) << "run by scripts/windows-check, which makes the Wine prefix";
    cases_folder folder;
    child::launch how;
    how.argv = {"wine", windows_paths::png_outcomes_exe, folder.root().string()};
    how.set["WINEDEBUG"] = "-all";
    child::process reference =
        child::process::run({}, [&] { return print_outcomes(IMG_Load, folder.cases()); });
    for (const png_cases::picture &c : folder.cases()) {
        how.argv.push_back(c.path);
    }
    child::process windows = child::process::start(how);
    const auto reference_end = reference.wait();
    const auto windows_end = windows.wait();
    ASSERT_TRUE(reference_end && reference_end->exited_with(0)) << reference.err();
    ASSERT_TRUE(windows_end && windows_end->exited_with(0)) << windows_end->describe() << "\n"
                                                            << windows.err();
    std::istringstream want(reference.out());
    std::istringstream got(windows.out());
    for (const png_cases::picture &c : folder.cases()) {
        std::string line;
        std::string windows_line;
        std::getline(want, line);
        std::getline(got, windows_line);
        EXPECT_EQ(png_cases::held(c, windows_line), png_cases::held(c, line))
            << c.name << " (" << c.path << ")";
    }
}

}   // namespace

int main(int argc, char **argv)
{
    use_headless_drivers();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
