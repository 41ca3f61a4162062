# SDL's dummy drivers, as NAME=value, from the one file that sets them
# (scripts/headless-drivers.sh), for a build of the game's tests: the
# variable GAME_HEADLESS_ENVIRONMENT (the environment CTest gives the tests)
# and the interface library `headless`, whose header headless_settings.h
# holds them for use_headless_drivers() (tests/support/headless.h).
# headless_drivers(REPOSITORY_ROOT)
function(headless_drivers repository)
  file(STRINGS ${repository}/scripts/headless-drivers.sh settings REGEX "^export [A-Z_]+=[a-z]+$")
  list(TRANSFORM settings REPLACE "^export " "")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${repository}/scripts/headless-drivers.sh)
  set(GAME_HEADLESS_ENVIRONMENT ${settings} PARENT_SCOPE)

  list(JOIN settings "\", \"" headless_settings)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/headless_settings.h CONTENT
    "// Written by CMake from scripts/headless-drivers.sh: SDL's dummy drivers, as NAME=value.\n#pragma once\n\n#include <array>\n\n// What use_headless_drivers() sets.\nconstexpr std::array headless_settings = {\"@headless_settings@\"};\n"
    @ONLY)
  add_library(headless INTERFACE)
  target_include_directories(headless INTERFACE ${repository}/tests/support ${CMAKE_BINARY_DIR}/generated)
endfunction()
