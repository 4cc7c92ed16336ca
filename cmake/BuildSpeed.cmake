# Build speed. A unit that includes Qt, QCoro and nlohmann-json takes seconds to compile, and CI
# has 2 cores: what is parsed, instantiated or compiled once is not done again.
#
# - ccache, configured here (not in a ccache.conf) so that it holds for every user:
#   * sloppiness pch_defines,time_macros: required for hits on units that use a precompiled header
#     (ccache cannot see the macros or __TIME__ inside it); include_file_mtime,include_file_ctime:
#     the precompiled header is written during the build, so it is always "too new" otherwise;
#   * base_dir = the source tree: absolute paths below it become relative, so that a copy of the
#     tree in another folder hits the same cache;
#   * hash_dir off: the working directory is not hashed (the only cost: the compilation
#     directory recorded in debug information is that of the build that filled the cache).
# - One precompiled header per kind of unit, built once and reused (vp_reuse_pch below): the core's
#   (no Widgets, so the core still cannot see widgets) and the UI's (the core's and the Widgets
#   classes most screens use).
# - Unity builds (vp_unity below, off by default): the sources of one target compiled in batches,
#   so headers are parsed and their templates instantiated once per batch instead of once per file.
#   Off because two sources of a target with the same file-private name (a helper of an unnamed
#   namespace) break the batch they share, and with the shared precompiled header the batches did
#   not clearly pay on this tree (README.md). Turn on with -DVP_UNITY_BUILD=ON; a source that
#   clashes is marked SKIP_UNITY_BUILD_INCLUSION beside its target.
# (mold 1.10 writes test binaries that the loader refuses with "cannot apply additional memory
# protection after relocation", so the default linker is used.)

option(VP_PRECOMPILE_HEADERS "Use the shared precompiled headers" ON)
option(VP_UNITY_BUILD "Compile the sources of a target in batches" OFF)
set(VP_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")

find_program(VP_CCACHE ccache)
if(VP_CCACHE)
  find_program(VP_ENV env)
  if(VP_ENV)
    set(vp_env_cmd ${VP_ENV})
  else()
    set(vp_env_cmd ${CMAKE_COMMAND} -E env)
  endif()
  set(CMAKE_CXX_COMPILER_LAUNCHER ${vp_env_cmd}
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
    CCACHE_NOHASHDIR=1
    ${VP_CCACHE})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(VP_CCACHE AND VP_PRECOMPILE_HEADERS)
  # Lets ccache's preprocessor mode see the precompiled header instead of expanding it.
  add_compile_options(-fpch-preprocess)
endif()

# target_precompile_headers with a header of cmake/pch/ named verbatim: the generated wrapper then
# holds no absolute path (which would differ between copies of the tree and split the cache).
function(vp_precompile target header)
  if(NOT VP_PRECOMPILE_HEADERS)
    return()
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch)
  target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:\"${header}\">")
endfunction()

# Uses the precompiled header of another target. The compile flags that the header depends on
# must match (same standard, optimisation, -fPIC, Qt defines), which holds within this build.
function(vp_reuse_pch target from)
  if(NOT VP_PRECOMPILE_HEADERS)
    return()
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch)
  target_precompile_headers(${target} REUSE_FROM ${from})
endfunction()

# vp_unity(target [ROOT folder]): compiles the target's sources in batches of VP_UNITY_BATCH.
# CMake's own unity files include each source by its absolute path, which would differ between
# copies of the tree and miss the cache; these include it by its path below ROOT (the target's
# source folder by default), found through the include path. A source marked
# SKIP_UNITY_BUILD_INCLUSION (its unnamed namespace clashes with another's) is compiled alone.
function(vp_unity target)
  if(NOT VP_UNITY_BUILD)
    return()
  endif()
  cmake_parse_arguments(U "" "ROOT" "" ${ARGN})
  get_target_property(src_dir ${target} SOURCE_DIR)
  if(U_ROOT)
    set(root ${U_ROOT})
  else()
    set(root ${src_dir})
  endif()
  target_include_directories(${target} PRIVATE ${root})
  # Files included into another are not the main file: GCC then warns about every coroutine frame
  # that holds a type of an unnamed namespace.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  get_target_property(sources ${target} SOURCES)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity)
  set(batched "")
  set(lines "")
  set(count 0)
  set(index 0)
  foreach(s IN LISTS sources)
    if(NOT s MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${src_dir})
    get_source_file_property(skip ${abs} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(generated ${abs} GENERATED)
    file(RELATIVE_PATH rel ${root} ${abs})
    if(skip OR generated OR rel MATCHES "^\\.\\./")
      continue()
    endif()
    string(APPEND lines "#include \"${rel}\"\n")
    list(APPEND batched ${abs})
    math(EXPR count "${count} + 1")
    if(count EQUAL VP_UNITY_BATCH)
      vp_unity_write(${out_dir}/unity_${index}.cpp "${lines}")
      target_sources(${target} PRIVATE ${out_dir}/unity_${index}.cpp)
      math(EXPR index "${index} + 1")
      set(lines "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    vp_unity_write(${out_dir}/unity_${index}.cpp "${lines}")
    target_sources(${target} PRIVATE ${out_dir}/unity_${index}.cpp)
  endif()
  # Still listed (for AUTOMOC and IDEs), compiled through the batches.
  set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()

# Writes a batch only when its text changes, so that a new configure rebuilds nothing.
function(vp_unity_write file text)
  set(text "// Generated by vp_unity (cmake/BuildSpeed.cmake).\n${text}")
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()
