# Signalsmith Stretch 1.3.2 and its one dependency, Signalsmith Linear 0.2.6: header-only, the
# same headers for the Linux build and the Windows cross-build. Taken from a folder of the exact
# upstream snapshots when one is there ($PLIVEN_THIRD_PARTY, else ../shared/third_party beside
# the clone), checked against their SHA-256; otherwise fetched at the same pinned commits.
# Offers the target pliven_signalsmith.

include(FetchContent)

set(PLIVEN_THIRD_PARTY "$ENV{PLIVEN_THIRD_PARTY}" CACHE PATH "Folder holding the third-party source archives")
if(NOT PLIVEN_THIRD_PARTY)
    get_filename_component(PLIVEN_THIRD_PARTY "${CMAKE_SOURCE_DIR}/../shared/third_party" ABSOLUTE)
endif()

# name, archive, SHA-256 of the archive, upstream repository, pinned commit
function(pliven_header_library name archive sha256 repository commit)
    set(path "${PLIVEN_THIRD_PARTY}/${archive}")
    if(EXISTS "${path}")
        file(SHA256 "${path}" actual)
        if(NOT actual STREQUAL sha256)
            message(FATAL_ERROR "${path} is not the pinned snapshot (SHA-256 ${actual}, expected ${sha256})")
        endif()
        message(STATUS "${name}: ${path}")
        FetchContent_Declare(${name} URL "${path}" URL_HASH SHA256=${sha256} DOWNLOAD_EXTRACT_TIMESTAMP TRUE)
    else()
        message(STATUS "${name}: fetching ${repository} at ${commit}")
        FetchContent_Declare(${name} GIT_REPOSITORY "${repository}" GIT_TAG ${commit})
    endif()
    # Headers only: upstream's own CMakeLists (which would fetch again) is never entered.
    FetchContent_GetProperties(${name})
    if(NOT ${name}_POPULATED)
        FetchContent_Populate(${name})
    endif()
    set(${name}_SOURCE_DIR "${${name}_SOURCE_DIR}" PARENT_SCOPE)
endfunction()

pliven_header_library(signalsmith_stretch signalsmith-stretch-1.3.2.tar.gz
    d53f06b78ed420a26d2e20e5209abacdfa0313113951bfc2dd7d4fa58c6c1a8e
    https://github.com/Signalsmith-Audio/signalsmith-stretch.git 2133f41a8f2766d2ade2e665fcf04f9ff7fd74a7)
pliven_header_library(signalsmith_linear signalsmith-linear-0.2.6.tar.gz
    9f8b7bea1348acfb6dfc5c34cc88c50bd9ecce4a4cfc9b334d327fb0e9f1cc5e
    https://github.com/Signalsmith-Audio/linear.git 54faa9e9b2df4af625ce11823bbe641d89febb07)

# Stretch includes "signalsmith-linear/stft.h": Linear's include folder sits beside Stretch's top
# folder. System headers, so that our warnings do not judge the library's code.
add_library(pliven_signalsmith INTERFACE)
target_include_directories(pliven_signalsmith SYSTEM INTERFACE
    "${signalsmith_stretch_SOURCE_DIR}"
    "${signalsmith_linear_SOURCE_DIR}/include")
