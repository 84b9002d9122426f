find_package(JUCE CONFIG REQUIRED)
find_package(Threads REQUIRED)
# Header-only, so the Windows cross-build takes the same headers.
include(Signalsmith)

if(WIN32)
    # The Windows cross-build links static libraries from a prefix that tools/build-windows.sh fills.
    include(WindowsDependencies)
    return()
endif()

find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

# Debian's JUCE leaves out its bundled FLAC and Ogg Vorbis code, so the system codecs are linked.
pkg_check_modules(CODECS REQUIRED IMPORTED_TARGET flac vorbisfile vorbisenc vorbis ogg)
# Debian builds the modules against the system image, font and compression libraries.
pkg_check_modules(JUCE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET freetype2 fontconfig libpng libjpeg zlib)
