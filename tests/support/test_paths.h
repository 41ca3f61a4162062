// Where the tests find the checkout, their build and the programs they start.
// The build writes these into one small unit of its own (test_paths.cpp in
// the build's tests folder), so that no other unit's compile names a folder
// and a clone at another path finds its compiles in the compiler cache.
#pragma once

namespace test_paths {

extern const char *const source_dir;           // the checkout: media, sessions, scripts, docs
extern const char *const build_dir;            // this build's top folder
extern const char *const demo_binary;          // the game built here
extern const char *const cmake_command;        // the CMake that configured this build
extern const char *const pad_device_library;   // the stand-in pad device the pad tests preload
extern const char *const make_images;          // the picture generator, or "" where media are not built
extern const char *const findings_dir;         // where the loader fuzzer keeps what it found

}   // namespace test_paths
