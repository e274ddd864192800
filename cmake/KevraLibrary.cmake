# Automatic moc reruns only when a file it already knows changes, so a new
# header with Q_OBJECT in an existing build tree would never be moc'ed and the
# link would fail. A generated header that lists the target's sources, written
# again only when the glob finds a different set, is one of the files it
# knows: its change makes moc look at the whole set again.
function(kevra_autogen_follows_sources target)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.h)
  set(listing "// Generated: the sources of ${target}.\n")
  foreach(source ${ARGN})
    string(APPEND listing "// ${source}\n")
  endforeach()
  set(old_listing "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old_listing)
  endif()
  if(NOT old_listing STREQUAL listing)
    file(WRITE ${list_file} "${listing}")
    # A tree whose moc ran before this header existed does not know it yet;
    # without its stamp, moc runs once more there too.
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
  target_sources(${target} PRIVATE ${list_file})
endfunction()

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
    kevra_autogen_follows_sources(${name} ${sources})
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
  kevra_autogen_follows_sources(${name} ${sources} ${helpers})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock ${ARG_MAIN})
  # One variable only: a list here would be split into separate properties.
  # The test mains carry the build's folders themselves.
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
               LABELS ${name} TIMEOUT 300)
endfunction()

# Adds every child folder that has a build file of its own, so that a new
# tool, benchmark or platform stand-in needs no edit above it.
function(kevra_add_child_folders)
  file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
