cmake_minimum_required(VERSION 3.25)
# Checks the include direction of app/ and host/: cmake -DROOT=<source tree> -P LayerCheck.cmake
#
# A folder of app/ includes only its own files and those of folders of a lower level; folders of
# one level may include each other, but never in a circle. The files at the top of app/ (main,
# pos_app, entry) belong with screens/. build_settings.h is generated into the build tree and may
# be included from anywhere. The host includes nothing of app/ but platform/host_abi.h.
#
# Reads every #include "..." line (and every #include <...> that names a file of app/), resolved
# as the compiler does: beside the including file first, then from app/ (and host/ for the host).

# The levels: base <- platform, i18n <- api, db <- the UI-free domain folders <- screens. The
# domain folders have one level each, in the order their includes were measured to run: each
# includes only folders before it (what it includes of the other domain folders is noted beside
# it). net and services include no other domain folder; net is put first. An include against
# this order is a decision: move the code, or move the folder here and say why.
set(VP_LAYERS
  base=0
  platform=1 i18n=1
  api=2 db=2
  net=3
  services=4
  sync=5      # services
  order=6     # services, sync
  print=7     # net, order, services
  kitchen=8   # order, print
  hotel=9     # kitchen, order, print, services
  payment=10  # hotel, order, services
  lan=11      # kitchen, net, order, payment, print, services, sync
  screens=12)
set(VP_GENERATED_HEADERS build_settings.h)
set(VP_HOST_MAY_INCLUDE platform/host_abi.h)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P LayerCheck.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
set(APP "${ROOT}/app")
set(HOST "${ROOT}/host")

foreach(entry IN LISTS VP_LAYERS)
  string(REPLACE "=" ";" kv "${entry}")
  list(GET kv 0 name)
  list(GET kv 1 level)
  set(level_of_${name} ${level})
endforeach()

set(errors "")
set(edges "")
set(unit_count 0)

# The unit (folder of app/) a path below app/ belongs to; "" for a folder without a level.
function(unit_of rel out)
  if(rel MATCHES "^([^/]+)/")
    set(u "${CMAKE_MATCH_1}")
  else()
    set(u screens)
  endif()
  if(NOT DEFINED level_of_${u})
    set(u "")
  endif()
  set(${out} "${u}" PARENT_SCOPE)
endfunction()

# The file an include names: beside the including file, then below each of the given roots.
function(resolve inc dir out)
  set(found "")
  foreach(base IN LISTS ARGN)
    if(EXISTS "${base}/${inc}" AND NOT IS_DIRECTORY "${base}/${inc}")
      get_filename_component(found "${base}/${inc}" REALPATH)
      break()
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The include lines of a file as "line|quote|name" (quote: q for "...", a for <...>).
function(includes_of file out)
  file(STRINGS "${file}" lines)
  set(result "")
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      list(APPEND result "${n}|q|${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      list(APPEND result "${n}|a|${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

get_filename_component(APP_REAL "${APP}" REALPATH)
get_filename_component(HOST_REAL "${HOST}" REALPATH)

# app/
file(GLOB_RECURSE app_files RELATIVE "${APP}" "${APP}/*.h" "${APP}/*.hpp" "${APP}/*.cpp" "${APP}/*.cc")
list(SORT app_files)
foreach(rel IN LISTS app_files)
  unit_of("${rel}" from)
  if(from STREQUAL "")
    string(REGEX MATCH "^[^/]+" folder "${rel}")
    list(APPEND errors "app/${rel}: the folder app/${folder}/ has no level: give it one in VP_LAYERS of cmake/LayerCheck.cmake")
    continue()
  endif()
  set(from_level ${level_of_${from}})
  get_filename_component(dir "${APP}/${rel}" DIRECTORY)
  includes_of("${APP}/${rel}" incs)
  foreach(i IN LISTS incs)
    string(REGEX MATCH "^([0-9]+)\\|([qa])\\|(.*)$" _ "${i}")
    set(line ${CMAKE_MATCH_1})
    set(kind ${CMAKE_MATCH_2})
    set(inc "${CMAKE_MATCH_3}")
    if(kind STREQUAL "q")
      resolve("${inc}" "${dir}" target "${dir}" "${APP}")
    else()
      resolve("${inc}" "${dir}" target "${APP}")
    endif()
    if(target STREQUAL "")
      if(kind STREQUAL "q" AND NOT inc IN_LIST VP_GENERATED_HEADERS AND NOT inc MATCHES "(\\.moc|^moc_.*\\.cpp)$")
        list(APPEND errors "app/${rel}:${line}: #include \"${inc}\" names no file of app/")
      endif()
      continue()
    endif()
    string(FIND "${target}" "${APP_REAL}/" at)
    if(NOT at EQUAL 0)
      list(APPEND errors "app/${rel}:${line}: #include \"${inc}\" reaches outside app/ (${target})")
      continue()
    endif()
    string(LENGTH "${APP_REAL}/" skip)
    string(SUBSTRING "${target}" ${skip} -1 target_rel)
    unit_of("${target_rel}" to)
    if(to STREQUAL "" OR to STREQUAL from)
      continue()
    endif()
    set(to_level ${level_of_${to}})
    if(to_level GREATER from_level)
      list(APPEND errors "app/${rel}:${line}: #include \"${inc}\" goes up: ${from}/ (level ${from_level}) includes ${to}/ (level ${to_level}), but a folder includes only lower levels and its own (VP_LAYERS of cmake/LayerCheck.cmake)")
    elseif(to_level EQUAL from_level)
      if(NOT "${from}>${to}" IN_LIST edges)
        list(APPEND edges "${from}>${to}")
        set(example_${from}_${to} "app/${rel}:${line} includes \"${inc}\"")
      endif()
    endif()
  endforeach()
endforeach()

# Circles among the folders of one level: an edge a>b with a path from b back to a.
foreach(edge IN LISTS edges)
  string(REPLACE ">" ";" ab "${edge}")
  list(GET ab 0 a)
  list(GET ab 1 b)
  set(seen "${b}")
  set(queue "${b}")
  set(path_back "")
  while(queue)
    list(POP_FRONT queue cur)
    if(cur STREQUAL a)
      set(path_back yes)
      break()
    endif()
    foreach(e IN LISTS edges)
      if(e MATCHES "^${cur}>(.+)$")
        set(next "${CMAKE_MATCH_1}")
        if(NOT next IN_LIST seen)
          list(APPEND seen "${next}")
          list(APPEND queue "${next}")
        endif()
      endif()
    endforeach()
  endwhile()
  if(path_back AND NOT "${b}>${a}" IN_LIST reported)
    list(APPEND reported "${a}>${b}")
    if(DEFINED example_${b}_${a})
      set(back "${example_${b}_${a}}")
    else()
      set(back "through other folders of that level")
    endif()
    list(APPEND errors "a circle between folders of level ${level_of_${a}}: ${a}/ includes ${b}/ (${example_${a}_${b}}) and ${b}/ includes ${a}/ (${back})")
  endif()
endforeach()

# host/
file(GLOB_RECURSE host_files RELATIVE "${HOST}" "${HOST}/*.h" "${HOST}/*.hpp" "${HOST}/*.cpp" "${HOST}/*.cc")
list(SORT host_files)
foreach(rel IN LISTS host_files)
  get_filename_component(dir "${HOST}/${rel}" DIRECTORY)
  includes_of("${HOST}/${rel}" incs)
  foreach(i IN LISTS incs)
    string(REGEX MATCH "^([0-9]+)\\|([qa])\\|(.*)$" _ "${i}")
    set(line ${CMAKE_MATCH_1})
    set(kind ${CMAKE_MATCH_2})
    set(inc "${CMAKE_MATCH_3}")
    if(kind STREQUAL "q")
      resolve("${inc}" "${dir}" target "${dir}" "${HOST}" "${APP}")
    else()
      resolve("${inc}" "${dir}" target "${APP}")
    endif()
    if(target STREQUAL "")
      if(kind STREQUAL "q" AND NOT inc IN_LIST VP_GENERATED_HEADERS AND NOT inc MATCHES "(\\.moc|^moc_.*\\.cpp)$")
        list(APPEND errors "host/${rel}:${line}: #include \"${inc}\" names no file of host/ or app/")
      endif()
      continue()
    endif()
    string(FIND "${target}" "${HOST_REAL}/" at_host)
    if(at_host EQUAL 0)
      continue()
    endif()
    set(allowed "")
    foreach(a IN LISTS VP_HOST_MAY_INCLUDE)
      get_filename_component(a_real "${APP}/${a}" REALPATH)
      if(target STREQUAL a_real)
        set(allowed yes)
      endif()
    endforeach()
    if(NOT allowed)
      list(APPEND errors "host/${rel}:${line}: #include \"${inc}\" (${target}): the host includes of app/ only ${VP_HOST_MAY_INCLUDE}")
    endif()
  endforeach()
endforeach()

list(LENGTH app_files n_app)
list(LENGTH host_files n_host)
if(errors)
  list(LENGTH errors n_err)
  list(JOIN errors "\n  " text)
  message(FATAL_ERROR "${n_err} include(s) break the layers:\n  ${text}")
endif()
message(STATUS "layers hold: ${n_app} files of app/, ${n_host} of host/")
