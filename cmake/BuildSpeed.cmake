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
# - Unity builds (vp_unity below, on by default; -DVP_UNITY_BUILD=OFF compiles every source alone,
#   which suits editing one file): the sources of one target compiled in batches, one folder per
#   batch, which halves a clean build. Every unit pays a fixed cost for what the headers make the compiler instantiate at its
#   end (nlohmann-json's string literals alone instantiate its whole parser), whether the unit uses
#   it or not: a batch pays it once, and the templates it uses are compiled once per batch instead
#   of once per file. Two sources of one batch must not define the same file-private name (a
#   helper of an unnamed namespace): give it a name of its own, take a shared one (doc_json::s),
#   or mark the source SKIP_UNITY_BUILD_INCLUSION beside its target.
# - Debug information: line tables only (-g1) in the default RelWithDebInfo build, which keeps
#   file:line in backtraces and profiles and costs the compiler about a quarter less per unit;
#   -DVP_FULL_DEBUG_INFO=ON (or a Debug build) for a debugger that shows variables.
# - -DVP_USE_LLD=ON links with lld when it is installed; the default linker stays by default.
#   (mold 1.10 writes test binaries that the loader refuses with "cannot apply additional memory
#   protection after relocation", so it is not used.)

option(VP_PRECOMPILE_HEADERS "Use the shared precompiled headers" ON)
option(VP_UNITY_BUILD "Compile the sources of a target in batches" ON)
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

option(VP_FULL_DEBUG_INFO "Full debug information in RelWithDebInfo builds" OFF)
if(NOT VP_FULL_DEBUG_INFO)
  string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
endif()

find_program(VP_LLD ld.lld)
option(VP_USE_LLD "Link with lld when it is installed" OFF)
if(VP_LLD AND VP_USE_LLD AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_link_options(-fuse-ld=lld)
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

# vp_unity(target [ROOT folder]): compiles the target's sources in batches of at most
# VP_UNITY_BATCH, each batch holding sources of one folder only: a new file then changes only the
# batches of its own folder, and a clash of file-private names shows up beside the files that
# share them. CMake's own unity files include each source by its absolute path, which would
# differ between copies of the tree and miss the cache; these include it by its path below ROOT
# (the target's source folder by default), found through the include path. A source marked
# SKIP_UNITY_BUILD_INCLUSION (its unnamed namespace clashes with another's) is compiled alone.
# The target's moc output (AUTOMOC's mocs_compilation.cpp) is included by the last batch instead
# of being compiled as a unit of its own.
function(vp_unity target)
  get_target_property(done ${target} VP_UNITY)
  if(NOT VP_UNITY_BUILD OR done)
    return()
  endif()
  set_target_properties(${target} PROPERTIES VP_UNITY ON)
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
  set(entries "")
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
    list(APPEND entries ${rel})
  endforeach()
  list(SORT entries)
  set(batches "")
  set(lines "")
  set(count 0)
  set(index 0)
  set(last_dir "")
  set(batched "")
  foreach(rel IN LISTS entries)
    get_filename_component(dir ${rel} DIRECTORY)
    if(count GREATER 0 AND (count EQUAL VP_UNITY_BATCH OR NOT dir STREQUAL last_dir))
      list(APPEND batches "${lines}")
      set(lines "")
      set(count 0)
    endif()
    set(last_dir "${dir}")
    string(APPEND lines "#include \"${rel}\"\n")
    list(APPEND batched ${root}/${rel})
    math(EXPR count "${count} + 1")
  endforeach()
  if(count GREATER 0)
    list(APPEND batches "${lines}")
  endif()
  list(LENGTH batches n)
  if(n EQUAL 0)
    return()
  endif()
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc)
    # Created by AUTOGEN at build time, before the target's sources compile. Known here as a
    # header, it is not compiled again on its own.
    set(mocs ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp)
    set_source_files_properties(${mocs} PROPERTIES GENERATED ON HEADER_FILE_ONLY ON)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen)
  endif()
  set(index 0)
  foreach(lines IN LISTS batches)
    math(EXPR last "${n} - 1")
    if(automoc AND index EQUAL last)
      string(APPEND lines "#include \"mocs_compilation.cpp\"\n")
    endif()
    vp_unity_write(${out_dir}/unity_${index}.cpp "${lines}")
    target_sources(${target} PRIVATE ${out_dir}/unity_${index}.cpp)
    math(EXPR index "${index} + 1")
  endforeach()
  # Still listed (for AUTOMOC and IDEs), compiled through the batches.
  set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()

# vp_unity_directory(): vp_unity for every target of the current folder that compiles C++ and has
# not had it yet; called at the end of a CMakeLists.txt, it covers the targets added later too.
function(vp_unity_directory)
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      vp_unity(${t})
    endif()
  endforeach()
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
