# svtr_library(NAME [HEADER_ONLY] [DEPS targets...] [SOURCES files...])
#   A static library of the .cpp/.c files of the calling folder (tests/ excluded) unless SOURCES are given.
#   Includes are rooted at engine/ and platform/: #include "foundation/Exception.h".
function(svtr_library name)
  cmake_parse_arguments(A "HEADER_ONLY" "" "DEPS;SOURCES" ${ARGN})
  set(srcs ${A_SOURCES})
  if(NOT srcs AND NOT A_HEADER_ONLY)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    list(FILTER srcs EXCLUDE REGEX "/tests/")
  endif()
  if(NOT srcs)
    set(A_HEADER_ONLY ON)  # nothing to compile yet
  endif()
  if(A_HEADER_ONLY)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/engine ${PROJECT_SOURCE_DIR}/platform)
    target_link_libraries(${name} INTERFACE ${A_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/engine ${PROJECT_SOURCE_DIR}/platform)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# Where the test programs of one run share renders and generated fixtures (tests/support
# empties it when a run starts).
set(SVTR_TEST_CACHE_DIR ${PROJECT_BINARY_DIR}/test-cache)

# svtr_tests(NAME [LABEL unit|e2e] [TIMEOUT seconds] [DIR dir] [DEPS targets...]
#            [SOURCES files...] [INCLUDES dirs...])
#   One GoogleTest program from DIR/*.cpp (default: tests/ of the calling folder), each test
#   registered with CTest under LABEL with TIMEOUT. SOURCES adds further files (helpers shared
#   with another test program of the folder) and INCLUDES the folders of their headers.
function(svtr_tests name)
  cmake_parse_arguments(A "" "LABEL;TIMEOUT;DIR" "DEPS;SOURCES;INCLUDES" ${ARGN})
  if(NOT SVTR_TESTS)
    return()
  endif()
  if(NOT A_LABEL)
    set(A_LABEL unit)
  endif()
  if(NOT A_TIMEOUT)
    if(A_LABEL STREQUAL "e2e")
      set(A_TIMEOUT 900)
    else()
      set(A_TIMEOUT 120)
    endif()
  endif()
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  if(NOT srcs)
    return()  # a folder whose tests are not written yet
  endif()
  add_executable(${name} ${srcs} ${A_SOURCES})
  if(A_INCLUDES)
    target_include_directories(${name} PRIVATE ${A_INCLUDES})
  endif()
  target_link_libraries(${name} PRIVATE ${A_DEPS} svtr_testsupport GTest::gmock GTest::gtest GTest::gtest_main)
  # Tests are listed when ctest starts, not right after linking: a program run by the build
  # while parallel links still hold it open fails with "Text file busy".
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT} FIXTURES_REQUIRED svtr_run_cache)
endfunction()

# svtr_qt_test(NAME [LABEL unit|e2e] [TIMEOUT seconds] SOURCES files... [DEPS targets...])
#   One QtTest program registered with CTest as a single test under LABEL with TIMEOUT, run
#   headless (QT_QPA_PLATFORM=offscreen), with a home and configuration folder of its own in the
#   build folder: what Qt keeps for the user (the file dialogs' history) never reaches the real
#   ones. QtTest programs are not GoogleTest programs, so they cannot be discovered test by
#   test; the program's own output names the failing function.
function(svtr_qt_test name)
  cmake_parse_arguments(A "" "LABEL;TIMEOUT" "DEPS;SOURCES" ${ARGN})
  if(NOT SVTR_TESTS)
    return()
  endif()
  if(NOT A_LABEL)
    set(A_LABEL unit)
  endif()
  if(NOT A_TIMEOUT)
    if(A_LABEL STREQUAL "e2e")
      set(A_TIMEOUT 900)
    else()
      set(A_TIMEOUT 120)
    endif()
  endif()
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${A_DEPS} Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  set(home ${CMAKE_BINARY_DIR}/test-homes/${name})
  file(MAKE_DIRECTORY ${home}/.config)
  set_tests_properties(${name} PROPERTIES LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SVTR_SOURCE_DIR=${PROJECT_SOURCE_DIR};HOME=${home};XDG_CONFIG_HOME=${home}/.config")
endfunction()
