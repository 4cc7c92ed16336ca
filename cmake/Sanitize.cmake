# VP_SANITIZE=ON builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (use a
# build folder of its own, e.g. build/asan).
option(VP_SANITIZE "Build with -fsanitize=address,undefined" OFF)
if(VP_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# vp_sanitize_tests(): called at the end of a CMakeLists.txt that adds tests. In a sanitizer build
# its tests get the leak suppressions of tests/lsan.supp (leaks inside Qt and the system
# libraries), longer time-outs (the test's and awaitTask's) and VP_SLOW_FACTOR, which the tests'
# own time bounds follow (tests/support/theo_toc_do.h), as everything runs a few times slower there.
function(vp_sanitize_tests)
  if(NOT VP_SANITIZE)
    return()
  endif()
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(NOT tests)
    return()
  endif()
  set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp" "VP_AWAIT_TASK_MS=300000" "VP_SLOW_FACTOR=5")
  set_tests_properties(${tests} PROPERTIES TIMEOUT 1800)
endfunction()

# vp_sanitize_mark(target...): in a sanitizer build, defines VP_SANITIZE_BUILD for the targets'
# sources, for the few checks the sanitizers make meaningless (a resident-memory peak, which
# AddressSanitizer's allocator raises by keeping freed blocks in quarantine): they skip there
# with their reason.
function(vp_sanitize_mark)
  if(NOT VP_SANITIZE)
    return()
  endif()
  foreach(t IN LISTS ARGN)
    if(TARGET ${t})
      target_compile_definitions(${t} PRIVATE VP_SANITIZE_BUILD)
    endif()
  endforeach()
endfunction()
