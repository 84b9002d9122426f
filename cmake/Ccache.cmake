# ccache makes a second clean build of the JUCE modules take seconds. juce_core uses __DATE__,
# so the time macros must not defeat the cache; the tests' precompiled headers need pch_defines.
# ccache's check of a header's modification time stays on: a header edited while a build runs
# must not let an object compiled from its old text be cached under its new one (a struct that
# changed size then meets code built for its old layout).
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
        CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()
