# Faster builds: ccache when present. (mold 1.10 writes test binaries that the loader refuses
# with "cannot apply additional memory protection after relocation", so the default linker is used.)
find_program(VP_CCACHE ccache)
if(VP_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VP_CCACHE})
endif()
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
