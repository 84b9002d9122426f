# -DPLIVEN_SANITIZE=ON builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# including the conversions of floating-point values that do not fit the integer type they are
# cast to (a NaN or an infinity from a hostile file or state), which "undefined" leaves out.
option(PLIVEN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(PLIVEN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined,float-cast-overflow)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
