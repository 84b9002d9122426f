# JUCE's own headers warn under GCC 12, so -Werror applies to our code only.
function(pliven_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Werror
        -Wno-error=deprecated-declarations)
endfunction()
