# VP_SANITIZE=ON builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (use a
# build folder of its own, e.g. build/asan).
option(VP_SANITIZE "Build with -fsanitize=address,undefined" OFF)
if(VP_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
