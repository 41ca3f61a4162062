// The help the players read names exactly the keys the game's one table of
// key bindings gives each screen: the README's list of controls and the web
// page's help.
#include "game.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using key_names = std::set<std::string>;

std::string text_of(const char *relative)
{
    std::ifstream in(std::string(test_paths::source_dir) + "/" + relative);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The names of the keys the table binds on the menu screens or in the scene.
key_names menu_keys()
{
    key_names names;
    for (const key_binding &binding : key_bindings) {
        if (binding.menu != menu_input::none) {
            names.insert(binding.name);
        }
    }
    return names;
}
key_names scene_keys()
{
    key_names names;
    for (const key_binding &binding : key_bindings) {
        if (binding.scene != scene_input::none) {
            names.insert(binding.name);
        }
    }
    return names;
}

// The keys a README row names: its capitalised words and single letters
// ("Left / Right run and turn, Down crouches, X jumps" names Left, Right, Down, X).
key_names named_in(const std::string &cell)
{
    key_names names;
    std::string word;
    for (const char c : cell + " ") {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            word += c;
        } else if (!word.empty()) {
            if (std::isupper(static_cast<unsigned char>(word.front())) != 0) {
                names.insert(word);
            }
            word.clear();
        }
    }
    return names;
}

// The README's control table: each screen's row, "| screen | keys |".
std::map<std::string, key_names> readme_controls()
{
    const std::string readme = text_of("README.md");
    const auto start = readme.find("### Controls");
    std::map<std::string, key_names> rows;
    if (start == std::string::npos) {
        return rows;
    }
    std::size_t line = readme.find("\n|", start);
    while (line != std::string::npos && line + 1 < readme.size() && readme[line + 1] == '|') {
        const std::size_t end = readme.find('\n', line + 1);
        const std::string row = readme.substr(line + 2, end - line - 2);
        const auto bar = row.find('|');
        std::string screen = row.substr(0, bar);
        screen.erase(0, screen.find_first_not_of(' '));
        screen.erase(screen.find_last_not_of(' ') + 1);
        rows[screen] = named_in(row.substr(bar + 1));
        line = end;
    }
    return rows;
}

TEST(Bindings, TheReadmeNamesEveryScreensKeys)
{
    const auto rows = readme_controls();
    ASSERT_TRUE(rows.contains("title menu") && rows.contains("options") && rows.contains("scene"))
        << "README.md's Controls table lost a screen's row";
    EXPECT_EQ(rows.at("title menu"), menu_keys());
    EXPECT_EQ(rows.at("options"), menu_keys()) << "the options screen reads its keys as the title menu does";
    EXPECT_EQ(rows.at("scene"), scene_keys());
}

// The keys the web page's help lists under a heading ("<p>Scene</p><ul>...</ul>"),
// by their names in the table (the page draws the arrows and shortens Escape).
key_names page_keys(const std::string &page, const std::string &heading)
{
    const std::map<std::string, std::string> shown = {
        {"↑", "Up"}, {"↓", "Down"}, {"←", "Left"}, {"→", "Right"}, {"Esc", "Escape"}};
    key_names names;
    const auto start = page.find("<p>" + heading + "</p>");
    if (start == std::string::npos) {
        return names;
    }
    const auto end = page.find("</ul>", start);
    for (auto at = page.find("<kbd>", start); at < end; at = page.find("<kbd>", at + 1)) {
        const auto from = at + 5;
        const std::string key = page.substr(from, page.find("</kbd>", from) - from);
        names.insert(shown.contains(key) ? shown.at(key) : key);
    }
    return names;
}

TEST(Bindings, TheWebPagesHelpNamesTheMenusAndTheScenesKeys)
{
    const std::string page = text_of("web/index.html");
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page_keys(page, "Title menu"), menu_keys());
    EXPECT_EQ(page_keys(page, "Scene"), scene_keys());
}

// Each screen reads keys only through the table: a key's binding decides.
TEST(Bindings, EachKeyMeansOneThingPerScreen)
{
    key_names seen;
    for (const key_binding &binding : key_bindings) {
        EXPECT_TRUE(seen.insert(binding.name).second) << binding.name << " is bound twice";
        EXPECT_EQ(menu_binding(binding.key), binding.menu) << binding.name;
        EXPECT_EQ(scene_binding(binding.key), binding.scene) << binding.name;
        EXPECT_TRUE(binding.menu != menu_input::none || binding.scene != scene_input::none)
            << binding.name << " does nothing anywhere";
    }
}

}   // namespace
