# A compiler cache, where one is installed, makes rebuilding unchanged files
# (a fresh clone, a second build folder) cheap: included by each of the
# repository's top-level CMakeLists.txt (the game and its tests, the Windows
# cross build, the Windows tests that run on Linux). The tests' precompiled
# header is cached too, where ccache is told what to compare for it. Paths inside the checkout count as relative to it, so a
# clone elsewhere finds the same files cached (their debugging information
# then names the folder of the build that cached them).
get_filename_component(compiler_cache_base ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(compiler_cache ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
                     CCACHE_BASEDIR=${compiler_cache_base} CCACHE_NOHASHDIR=1 ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${compiler_cache})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${compiler_cache})
endif()
