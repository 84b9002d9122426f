#!/usr/bin/env bash
# Cross-builds both plug-ins as 64-bit Windows VST3 bundles with MinGW-w64, from the same sources
# as the Linux build, and writes them into out/windows/ together with the release archive
# Orlenby-Pliven-<version>-win64.zip. With --check it then runs the VST3 SDK's Windows validator
# and our Windows module check under Wine, which writes pictures of both editors into
# out/windows/editor-pictures/.
#
# The libraries Debian ships only for Linux (JPEG, PNG, Ogg, Vorbis, FLAC) are built
# once, statically, into build-windows/prefix from the upstream sources in
# ../shared/windows/sources (beside the repository, or $PLIVEN_SHARED_DIR/windows/sources), so the
# modules need no DLL of ours.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

check=0
[ "${1:-}" = "--check" ] && check=1

cross=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
    binutils-mingw-w64-x86-64 mingw-w64-tools libz-mingw-w64-dev
)
[ "$check" = 1 ] && cross+=(wine wine64)
tools/install-deps.sh "${cross[@]}"

# shared/ sits beside the repository (as CI lays it out); another place can be given.
shared="${PLIVEN_SHARED_DIR:-$root/../shared}"
sources="$shared/windows/sources"
work="$root/build-windows"
prefix="$work/prefix"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
# The machine is shared: three jobs, as every build here uses, unless told otherwise.
jobs=${PLIVEN_JOBS:-3}
mkdir -p "$work/src"

[ -d "$sources" ] || { echo "No library sources in $sources: set PLIVEN_SHARED_DIR to the folder holding windows/sources"; exit 1; }

unpack() { # unpack <archive glob> -> prints the unpacked folder
    local archive
    archive=$(ls "$sources"/$1 | head -n 1)
    local folder="$work/src/$(tar tf "$archive" | head -n 1 | cut -d/ -f1)"
    [ -d "$folder" ] || tar xf "$archive" -C "$work/src"
    echo "$folder"
}

cross_cmake() { # cross_cmake <source> <build> [cmake options...]
    local src=$1 build=$2
    shift 2
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON "$@" > "$build.log"
    cmake --build "$build" -j"$jobs" >> "$build.log"
    cmake --install "$build" >> "$build.log"
}

build_libraries() {
    echo "Building the static Windows libraries into $prefix"
    local jpeg png ogg vorbis flac
    jpeg=$(unpack 'libjpeg-turbo_*')
    cross_cmake "$jpeg" "$work/jpeg" -DWITH_SIMD=OFF -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF
    cp "$jpeg/jpegint.h" "$prefix/include/"
    # The boolean typedef is skipped when rpcndr.h was read first; it is the same type either way.
    sed -i 's/^#ifndef __RPCNDR_H__ .*/#if 1/' "$prefix/include/jconfig.h"

    png=$(unpack 'libpng1.6_*')
    cross_cmake "$png" "$work/png" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF

    ogg=$(unpack 'libogg_*')
    cross_cmake "$ogg" "$work/ogg" -DINSTALL_DOCS=OFF
    local oggFlags=(-DOGG_INCLUDE_DIR="$prefix/include" -DOGG_LIBRARY="$prefix/lib/libogg.a")

    vorbis=$(unpack 'libvorbis_*')
    cross_cmake "$vorbis" "$work/vorbis" "${oggFlags[@]}"

    flac=$(unpack 'flac_*')
    cross_cmake "$flac" "$work/flac" "${oggFlags[@]}" -DBUILD_PROGRAMS=OFF -DBUILD_CXXLIBS=OFF \
        -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON

    touch "$prefix/.complete"
}

[ -f "$prefix/.complete" ] || build_libraries

echo "Cross-building both modules"
cmake -S . -B "$work/plugin" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 -DPLIVEN_WINDOWS_PREFIX="$prefix" > "$work/plugin.log"
cmake --build "$work/plugin" -j"$jobs" --target PlivenEffect_VST3 PlivenInstrument_VST3 pliven-windows-check

out="$root/out/windows"
rm -rf "$out"
mkdir -p "$out"
for bundle in "Orlenby Pliven.vst3" "Orlenby Pliven Instrument.vst3"; do
    cp -r "$(find "$work/plugin" -type d -name "$bundle" -path '*VST3*' | head -n 1)" "$out/"
done
cp "$work/plugin/tests/windows/pliven-windows-check.exe" "$out/"

# The modules must run on a bare Windows: they may import only the system's own DLLs.
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|shlwapi|version|winmm|imm32|ws2_32|wininet|dwmapi|opengl32|rpcrt4|uuid|winspool\.drv|crypt32|msvcrt|ucrtbase|dxgi|d2d1|dwrite|d3d11|setupapi|iphlpapi|wsock32|dbghelp|bcrypt|shcore|usp10|api-ms-win-[a-z0-9-]+)\.dll$'
status=0
for dll in "$out"/*/Contents/x86_64-win/*.vst3 "$out"/pliven-windows-check.exe; do
    foreign=$(x86_64-w64-mingw32-objdump -p "$dll" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | grep -Ev "$system_dlls" || true)
    if [ -n "$foreign" ]; then
        echo "$(basename "$dll") imports DLLs that are not part of Windows: $foreign"
        status=1
    fi
done
[ "$status" = 0 ] || exit 1
echo "Windows bundles in $out (imports: Windows system DLLs only)"

# The modules ship stripped; their symbols and debug sections stay beside the archive, in
# out/windows/symbols, for reading a crash report (gdb's symbol-file).
mkdir -p "$out/symbols"
for dll in "$out"/*/Contents/x86_64-win/*.vst3; do
    before=$(stat -c %s "$dll")
    x86_64-w64-mingw32-objcopy --only-keep-debug "$dll" "$out/symbols/$(basename "$dll").debug"
    x86_64-w64-mingw32-strip --strip-all "$dll"
    echo "$(basename "$dll"): $before bytes, stripped $(stat -c %s "$dll") bytes"
done

# A text for Windows: lines end in CR LF.
windows_text() { # windows_text <file> <file in the archive>
    [ -f "$1" ] || { echo "Missing the licence file $1"; exit 1; }
    sed 's/\r$//; s/$/\r/' "$1" > "$2"
}

# The notices the modules' licences ask to travel with them, taken from the licence files of what
# is built into them: the framework and its VST3 SDK as Debian ships them (GPL-3, which the
# modules are distributed under, with the ISC and BSD terms of some of their parts), the codec
# and image libraries from the sources built above, Signalsmith Stretch and Linear, MinGW's zlib
# and runtime, and the typefaces.
licence_notices() { # licence_notices <folder>
    local folder=$1
    mkdir -p "$folder"
    windows_text /usr/share/common-licenses/GPL-3 "$folder/GPL-3.txt"
    windows_text /usr/share/doc/juce-modules-source/copyright "$folder/JUCE-and-VST3-SDK.txt"
    windows_text "$(unpack 'flac_*')/COPYING.Xiph" "$folder/FLAC.txt"
    windows_text "$(unpack 'libogg_*')/COPYING" "$folder/Ogg.txt"
    windows_text "$(unpack 'libvorbis_*')/COPYING" "$folder/Vorbis.txt"
    windows_text "$(unpack 'libpng1.6_*')/LICENSE" "$folder/libpng.txt"
    local jpeg
    jpeg=$(unpack 'libjpeg-turbo_*')
    windows_text "$jpeg/LICENSE.md" "$folder/libjpeg-turbo.txt"
    windows_text "$jpeg/README.ijg" "$folder/libjpeg-turbo-README.ijg.txt"
    windows_text /usr/share/doc/libz-mingw-w64/copyright "$folder/zlib.txt"
    windows_text /usr/share/doc/mingw-w64-x86-64-dev/copyright "$folder/MinGW-w64-runtime.txt"
    # Signalsmith Stretch and Linear, header-only: the licences of the copies the build unpacked.
    windows_text "$work/plugin/_deps/signalsmith_stretch-src/LICENSE.txt" "$folder/Signalsmith-Stretch.txt"
    windows_text "$work/plugin/_deps/signalsmith_linear-src/LICENSE.txt" "$folder/Signalsmith-Linear.txt"
    windows_text resources/OFL-SairaCondensed.txt "$folder/OFL-SairaCondensed.txt"
    windows_text resources/OFL-Michroma.txt "$folder/OFL-Michroma.txt"
}

# The release archive a user gets: both bundles, where they go and under which licences.
version=$(sed -n 's/^project(OrlenbyPliven VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="Orlenby-Pliven-$version-win64"
stage="$work/release/$name"
rm -rf "$work/release"
mkdir -p "$stage"
cp -r "$out/Orlenby Pliven.vst3" "$out/Orlenby Pliven Instrument.vst3" "$stage/"
licence_notices "$stage/licences"
sed "s/@VERSION@/$version/" tools/windows-release-readme.txt > "$work/README.txt"
windows_text "$work/README.txt" "$stage/README.txt"
(cd "$work/release" && cmake -E tar cf "$out/$name.zip" --format=zip "$name")
echo "Release archive: $out/$name.zip"

[ "$check" = 1 ] || exit 0

# The check compares the headings' width with the Linux editor's own picture of the same page:
# the Linux host and effect are built (into build/, as the Linux build does) to take it.
echo "Taking the Linux editor's picture of the LAYERS page"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release > "$work/linux.log"
cmake --build build -j"$jobs" --target pliven-host PlivenEffect_VST3 >> "$work/linux.log"
linux_picture="$out/editor-pictures/linux-effect-layers.png"
mkdir -p "$out/editor-pictures"
XDG_CONFIG_HOME="$work/linux-config" xvfb-run -a build/tools/host/pliven-host editor \
    "$(find build -type d -name 'Orlenby Pliven.vst3' -path '*VST3*' | head -n 1)" --png "$linux_picture" > /dev/null

echo "Checking the Windows modules under Wine"
export WINEPREFIX="$work/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export PLIVEN_VALIDATOR="$shared/windows/vst3-validator.exe" PLIVEN_OUT="$out" PLIVEN_CHECK_LOG="$work/windows-check.log"
export PLIVEN_LINUX_PICTURE="$linux_picture"

# Runs on one X screen: every Wine program of the check (winepath too) and the prefix's Wine server
# start and end on it. A Wine program started without a display while no server runs brings up
# the prefix's desktop without one, 1024 x 768, and the programs after it join that desktop until
# the server ends: their windows stay black or cut at x = 1024, and a plug-in's timers stall.
wine_checks() {
    set -uo pipefail
    # A server left by another run may hold such a desktop, or one on a screen that is gone.
    wineserver -k 2> /dev/null
    wineserver -w
    [ -f "$WINEPREFIX/system.reg" ] || wine wineboot -i > /dev/null 2>&1
    local passed=0 failed=0 bundle result status closing
    for bundle in "Orlenby Pliven.vst3" "Orlenby Pliven Instrument.vst3"; do
        result=$(wine "$PLIVEN_VALIDATOR" -e "$(winepath -w "$PLIVEN_OUT/$bundle")" 2>&1 | tr -d '\r' | grep -E 'Result:' | tail -n 1)
        echo "VST3 SDK validator, $bundle: ${result:-no result}"
        case "$result" in *" tests passed, 0 tests failed"*) passed=$((passed + 1)) ;; *) failed=$((failed + 1)) ;; esac
    done
    # The module check also opens both editors in real windows and writes what they show as PNGs.
    # It passes only when it ran to its end and said so: Wine's exit status alone is not the
    # program's when the program dies.
    timeout -k 30 1200 wine "$PLIVEN_OUT/pliven-windows-check.exe" "$(winepath -w "$PLIVEN_OUT/Orlenby Pliven.vst3")" \
        "$(winepath -w "$PLIVEN_OUT/Orlenby Pliven Instrument.vst3")" "$(winepath -w "$PLIVEN_OUT/editor-pictures")" \
        "$(winepath -w "$PLIVEN_LINUX_PICTURE")" | tr -d '\r' | tee "$PLIVEN_CHECK_LOG"
    status=${PIPESTATUS[0]}
    closing=$(tail -n 1 "$PLIVEN_CHECK_LOG")
    if [ "$status" = 0 ] && [[ "$closing" =~ ^[1-9][0-9]*\ passed,\ 0\ failed$ ]] \
        && ! grep -q '^FAILED' "$PLIVEN_CHECK_LOG"; then
        passed=$((passed + 1))
    else
        echo "The Windows module check failed (exit status $status, last line: \"$closing\")"
        failed=$((failed + 1))
    fi
    wineserver -w
    echo "Windows checks: $passed passed, $failed failed"
    [ "$failed" = 0 ]
}
# 1600 x 1200 holds the 1120 x 720 editor whole, with room to spare. (xvfb-run is a POSIX shell
# script, which drops exported bash functions: the function goes along as text.)
xvfb-run -a -s "-screen 0 1600x1200x24" bash -c "$(declare -f wine_checks); wine_checks"
