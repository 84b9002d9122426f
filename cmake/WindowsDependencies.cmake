# The libraries of the Windows cross-build: static MinGW builds in PLIVEN_WINDOWS_PREFIX, offered
# under the same target names that pkg-config gives the Linux build, so nothing else differs.
set(PLIVEN_WINDOWS_PREFIX "" CACHE PATH "Prefix holding the static Windows libraries")
if(NOT EXISTS "${PLIVEN_WINDOWS_PREFIX}/lib/libFLAC.a")
    message(FATAL_ERROR "PLIVEN_WINDOWS_PREFIX must hold the static Windows libraries (tools/build-windows.sh builds them)")
endif()

function(pliven_static_libraries target)
    set(paths)
    foreach(name IN LISTS ARGN)
        set(path "${PLIVEN_WINDOWS_PREFIX}/lib/lib${name}.a")
        if(NOT EXISTS "${path}")
            message(FATAL_ERROR "Missing static library ${path}")
        endif()
        list(APPEND paths "${path}")
    endforeach()
    add_library(${target} INTERFACE IMPORTED)
    set_target_properties(${target} PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${PLIVEN_WINDOWS_PREFIX}/include"
        INTERFACE_LINK_LIBRARIES "${paths}")
endfunction()

pliven_static_libraries(PkgConfig::CODECS FLAC vorbisfile vorbisenc vorbis ogg)
set_property(TARGET PkgConfig::CODECS APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS FLAC__NO_DLL)
# FLAC builds with the stack protector, whose MinGW runtime is a static library of its own.
set_property(TARGET PkgConfig::CODECS APPEND PROPERTY INTERFACE_LINK_LIBRARIES ssp)
# zlib is MinGW's own (Debian's libz-mingw-w64-dev), found by its bare name like JUCE's own "z".
pliven_static_libraries(PkgConfig::JUCE_SYSTEM_LIBS png16 jpeg)
set_property(TARGET PkgConfig::JUCE_SYSTEM_LIBS APPEND PROPERTY INTERFACE_LINK_LIBRARIES z)
