find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

# Debian's JUCE leaves out its bundled FLAC and Ogg Vorbis code, so the system codecs are linked.
pkg_check_modules(CODECS REQUIRED IMPORTED_TARGET flac vorbisfile vorbisenc vorbis ogg)
pkg_check_modules(RUBBERBAND REQUIRED IMPORTED_TARGET rubberband)
