# -DPLIVEN_SANITIZE=ON builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# including the conversions of floating-point values that do not fit the integer type they are
# cast to (a NaN or an infinity from a hostile file or state), which "undefined" leaves out.
option(PLIVEN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(PLIVEN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined,float-cast-overflow)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# -DPLIVEN_TSAN=ON builds everything with ThreadSanitizer: our code, the JUCE modules, the test
# host and the plug-in modules it loads, so the host tests see the races between a host's thread,
# the audio thread and JUCE's own message thread inside the module. tools/tsan.sh builds and
# runs it.
option(PLIVEN_TSAN "Build with ThreadSanitizer" OFF)
if(PLIVEN_TSAN)
    if(PLIVEN_SANITIZE)
        message(FATAL_ERROR "PLIVEN_TSAN and PLIVEN_SANITIZE need separate builds")
    endif()
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
