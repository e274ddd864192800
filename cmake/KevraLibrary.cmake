# One static library per source folder, its sources found by glob so that a
# new file needs no build edit. A folder without sources yet becomes an
# interface library, so that the targets above it still link.
function(kevra_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  set(has_cpp OFF)
  foreach(s ${sources})
    if(s MATCHES "\\.cpp$")
      set(has_cpp ON)
    endif()
  endforeach()
  if(has_cpp)
    add_library(${name} STATIC ${sources})
    # Moc has to run again when the glob finds a new file: the autogen step
    # only watches the headers it has already seen, so a changed source list
    # throws its time stamp away.
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt)
    set(old_list "")
    if(EXISTS ${list_file})
      file(READ ${list_file} old_list)
    endif()
    if(NOT old_list STREQUAL "${sources}")
      file(WRITE ${list_file} "${sources}")
      file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One GoogleTest executable per test folder, from every *_test.cpp in it.
# MAIN names the library that provides main() (the console one by default;
# widget tests need the one that creates a QApplication).
include(GoogleTest)
find_package(GTest REQUIRED)
function(kevra_tests name)
  cmake_parse_arguments(ARG "" "MAIN" "DEPS" ${ARGN})
  if(NOT ARG_MAIN)
    set(ARG_MAIN kevra_testmain)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_support.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*_support.h)
  add_executable(${name} ${sources} ${helpers})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock ${ARG_MAIN})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KEVRA_BIN_DIR=${CMAKE_BINARY_DIR}/bin;KEVRA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               LABELS ${name} TIMEOUT 300)
endfunction()
