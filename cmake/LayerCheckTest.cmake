cmake_minimum_required(VERSION 3.25)
# Runs LayerCheck.cmake on small trees written under WORK and checks its verdict and message:
# cmake -DWORK=<scratch folder> -P LayerCheckTest.cmake

if(NOT WORK)
  message(FATAL_ERROR "usage: cmake -DWORK=<scratch folder> -P LayerCheckTest.cmake")
endif()
set(CHECK "${CMAKE_CURRENT_LIST_DIR}/LayerCheck.cmake")
# Trees of this run's own: two suites of one build folder may run at once.
string(RANDOM LENGTH 12 ALPHABET "0123456789abcdef" own)
set(WORK "${WORK}/${own}")

# A tree whose layers hold: every allowed kind of include once.
function(write_clean_tree root)
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/app/base/json.h" "#pragma once\n#include <string>\n")
  file(WRITE "${root}/app/base/json.cpp" "#include \"json.h\"\n#include \"base/json.h\"\n")
  file(WRITE "${root}/app/platform/host_abi.h" "#pragma once\n#include \"base/json.h\"\n")
  file(WRITE "${root}/app/platform/linux/os_linux.cpp" "#include \"../host_abi.h\"\n")
  file(WRITE "${root}/app/api/client.h" "#pragma once\n#include \"base/json.h\"\n#include \"platform/host_abi.h\"\n")
  file(WRITE "${root}/app/api/client.cpp" "#include \"client.h\"\n#include \"db/store.h\"\n")
  file(WRITE "${root}/app/db/store.h" "#pragma once\n#include \"build_settings.h\"\n")
  file(WRITE "${root}/app/services/session.h" "#pragma once\n#include \"api/client.h\"\n#include \"db/store.h\"\n")
  file(WRITE "${root}/app/sync/upload.h" "#pragma once\n#include \"services/session.h\"\n")
  file(WRITE "${root}/app/sync/upload.cpp" "#include \"upload.h\"\n#include \"upload.moc\"\n")
  file(WRITE "${root}/app/screens/kit/button.h" "#pragma once\n#include \"main.h\"\n")
  file(WRITE "${root}/app/main.h" "#pragma once\n#include \"sync/upload.h\"\n")
  file(WRITE "${root}/app/main.cpp" "#include \"main.h\"\n#include \"screens/kit/button.h\"\n")
  file(WRITE "${root}/host/run.h" "#pragma once\n")
  file(WRITE "${root}/host/linux/main.cpp" "#include \"../run.h\"\n#include \"run.h\"\n#include \"platform/host_abi.h\"\n#include \"build_settings.h\"\n")
endfunction()

# name | file to write (below the tree) | its text | expected message part ("" when it passes)
set(cases
  "clean tree||| "
  "base includes api|app/base/json.cpp|#include \"api/client.h\"|app/base/json.cpp:1: #include \"api/client.h\" goes up: base/ (level 0) includes api/ (level 2)"
  "platform includes db by a relative path|app/platform/linux/os_linux.cpp|#include \"../../db/store.h\"|goes up: platform/ (level 1) includes db/ (level 2)"
  "a UI-free folder includes screens|app/services/rules.cpp|  #  include \"screens/kit/button.h\"|services/ (level 4) includes screens/ (level 12)"
  "angle brackets name a file of app|app/api/client.cpp|#include <sync/upload.h>|api/ (level 2) includes sync/ (level 5)"
  "two folders of one level in a circle|app/db/store.cpp|#include \"api/client.h\"|a circle between folders of level 2: "
  "a domain folder includes one after it, no circle|app/net/server.cpp|#include \"services/session.h\"|app/net/server.cpp:1: #include \"services/session.h\" goes up: net/ (level 3) includes services/ (level 4)"
  "a domain folder includes one after it, in a circle|app/services/session.cpp|#include \"sync/upload.h\"|goes up: services/ (level 4) includes sync/ (level 5)"
  "a domain folder includes one before it|app/lan/peer.cpp|#include \"sync/upload.h\"\n#include \"services/session.h\"|-"
  "one folder of a level includes another, no circle|app/api/client.cpp|#include \"db/store.h\"\n#include \"api/client.h\"|-"
  "host includes more of app|host/linux/main.cpp|#include \"api/client.h\"|host/linux/main.cpp:1: #include \"api/client.h\""
  "a folder without a level|app/misc/tool.cpp|#include \"base/json.h\"|the folder app/misc/ has no level"
  "an include of nothing|app/db/store.cpp|#include \"db/missing.h\"|names no file of app/"
  "app reaches outside app|app/db/store.cpp|#include \"../../host/run.h\"|reaches outside app/"
)

set(failures "")
set(i 0)
foreach(c IN LISTS cases)
  math(EXPR i "${i} + 1")
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  list(GET parts 2 text)
  list(GET parts 3 expect)
  string(STRIP "${expect}" expect)
  set(root "${WORK}/case_${i}")
  write_clean_tree("${root}")
  if(file)
    string(REPLACE "\\n" "\n" text "${text}")
    file(WRITE "${root}/${file}" "${text}\n")
  endif()
  # A second same-level include that closes no circle passes: "-" expects success.
  if(expect STREQUAL "-")
    set(expect "")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}${err}")
  if(expect STREQUAL "")
    if(NOT rc EQUAL 0)
      list(APPEND failures "${name}: expected to pass, failed with: ${said}")
    endif()
  elseif(rc EQUAL 0)
    list(APPEND failures "${name}: expected to fail (${expect}), passed")
  else()
    string(FIND "${said}" "${expect}" at)
    if(at EQUAL -1)
      list(APPEND failures "${name}: the message lacks \"${expect}\": ${said}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "the layer check judged wrongly:\n  ${text}")
endif()
message(STATUS "the layer check judged ${i} trees rightly")
