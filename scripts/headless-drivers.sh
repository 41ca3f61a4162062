# shellcheck shell=sh
# SDL's dummy video and audio drivers: the game and its tests with no screen
# and no sound card. The one place they are set: the scripts source this file
# (. scripts/headless-drivers.sh), CMake reads these lines for the tests it
# registers and for the test programs' use_headless_drivers()
# (tests/support/headless.h).
export SDL_VIDEODRIVER=dummy
export SDL_AUDIODRIVER=dummy
