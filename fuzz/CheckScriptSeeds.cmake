# Fails when a function or method that the engine or the game binds for Lua is called by
# none of the level-script harness's seeds, so that a new binding gets a seed that reaches
# it. The names are those of the binding code itself: every luabind def("Name", ...) and
# every method added by hand to a class's table (AddRawMethod(..., "Name", ...)) in
# engine/ and game/.
#   cmake -DROOT=<repository> -P fuzz/CheckScriptSeeds.cmake
if(NOT ROOT)
  message(FATAL_ERROR "ROOT (the repository) is not set")
endif()

file(GLOB_RECURSE sources ${ROOT}/engine/*.cpp ${ROOT}/game/*.cpp)
set(bound)
foreach(source ${sources})
  file(READ ${source} text)
  string(REGEX MATCHALL "def\\(\"[A-Za-z_][A-Za-z0-9_]*\"" defs "${text}")
  string(REGEX MATCHALL "AddRawMethod\\([^,()]*,[^,()]*, *\"[A-Za-z_][A-Za-z0-9_]*\"" raws "${text}")
  foreach(match ${defs} ${raws})
    string(REGEX REPLACE ".*\"([A-Za-z0-9_]+)\"$" "\\1" name "${match}")
    file(RELATIVE_PATH where ${ROOT} ${source})
    list(APPEND bound "${name}@${where}")
  endforeach()
endforeach()
if(NOT bound)
  message(FATAL_ERROR "no bindings found under ${ROOT}/engine and ${ROOT}/game")
endif()

# The seeds without their comments: a name only mentioned does not count.
file(GLOB seeds ${ROOT}/fuzz/level_script_seeds/*.lua)
set(code "")
foreach(seed ${seeds})
  file(READ ${seed} text)
  string(REGEX REPLACE "--[^\n]*" "" text "${text}")
  string(APPEND code "\n${text}")
endforeach()

set(missing)
list(REMOVE_DUPLICATES bound)
foreach(entry ${bound})
  string(REGEX REPLACE "@.*" "" name "${entry}")
  if(NOT code MATCHES "(^|[^A-Za-z0-9_])${name} *\\(")
    string(REPLACE "@" " (bound in " line "${entry}")
    list(APPEND missing "${line})")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "No seed of fuzz/level_script_seeds calls:\n  ${text}")
endif()
list(LENGTH bound count)
message(STATUS "The level-script seeds call all ${count} bound functions")
