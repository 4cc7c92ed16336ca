# Compiles every Windows-only source (host/win, app/platform/win) with mingw-w64, syntax only.
file(GLOB_RECURSE files ${ROOT}/host/win/*.cpp ${ROOT}/app/platform/win/*.cpp)
set(failed 0)
foreach(f IN LISTS files)
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -Wall -DUNICODE -D_UNICODE
                          -I${ROOT}/host -I${ROOT}/app ${f}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message("FAILED: ${f}\n${out}${err}")
    set(failed 1)
  else()
    message("ok: ${f}")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "Windows sources do not compile")
endif()
