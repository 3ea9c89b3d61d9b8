# kelvo_add_library(<name> <folder> [DEPS <targets>...] [EXCLUDE <regex>])
# One static library per folder of src/: every .cpp and .h below the folder
# is part of it, so a new file needs no CMake edit. A folder without sources
# yet adds nothing. EXCLUDE leaves out the files whose path matches (a part
# built as a module of its own).
function(kelvo_add_library name folder)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp"
    "${CMAKE_SOURCE_DIR}/src/${folder}/*.h")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  foreach(dep IN LISTS ARG_DEPS)
    if(TARGET ${dep} OR dep MATCHES "::")
      target_link_libraries(${name} PUBLIC ${dep})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KELVO_LIBRARIES ${name})
endfunction()

# Links every Kelvo library into the target. The service catalogue builds
# services of every folder, so the libraries refer to each other: link them
# as one group.
function(kelvo_link_all target)
  set(visibility PRIVATE)
  if(ARGV1)
    set(visibility ${ARGV1})
  endif()
  get_property(libraries GLOBAL PROPERTY KELVO_LIBRARIES)
  list(JOIN libraries "," joined)
  target_link_libraries(${target} ${visibility} "$<LINK_GROUP:RESCAN,${joined}>")
endfunction()
