// Entry points of the picture generator.
#pragma once

#include "image.h"

#include <string>
#include <utility>
#include <vector>

namespace art {

// Every picture the game loads, as (path relative to the output root, image).
std::vector<std::pair<std::string, Image>> all_images(const std::string& data_dir);

// Writes all_images() under root, creating folders; returns the paths written.
std::vector<std::string> write_images(const std::string& root, const std::string& data_dir);

// root/docs/contact-sheet.png: every character frame, both facings, at 2x.
void write_contact_sheet(const std::string& root, const std::string& data_dir);

// root/dist/sparkblade.png: the 64x64 desktop icon.
void write_icon(const std::string& root, const std::string& data_dir);

} // namespace art
