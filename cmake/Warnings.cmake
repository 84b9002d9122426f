# JUCE's own headers warn under GCC 12, so -Werror applies to our code only. Sanitizer builds
# make GCC's flow analysis report bounds it cannot prove, so they warn without failing.
function(pliven_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    if(NOT PLIVEN_SANITIZE)
        target_compile_options(${target} PRIVATE -Werror -Wno-error=deprecated-declarations)
    endif()
endfunction()
