# -DPLIVEN_SANITIZE=ON builds everything with AddressSanitizer and UndefinedBehaviorSanitizer.
option(PLIVEN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(PLIVEN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
