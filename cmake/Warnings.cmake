# Warning set for the project's own targets (not for third-party headers).
function(sandbag_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wcast-align -Woverloaded-virtual
                                           -Wimplicit-fallthrough)
  # GCC 12 reports impossible overlaps inside libstdc++'s string code at -O3 (a known false
  # positive); the warning says nothing about our code there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  # Clang (the browser build's compiler) reports a few things GCC does not; in code written and
  # checked with GCC's set they are style, not faults. The experimental coroutine header is the
  # web shim's (cmake/web-shims/coroutine).
  if(EMSCRIPTEN)
    target_compile_options(${target} PRIVATE -Wno-unused-private-field -Wno-bitwise-instead-of-logical
                                             -Wno-unused-lambda-capture -Wno-potentially-evaluated-expression
                                             -Wno-unused-const-variable -Wno-deprecated-experimental-coroutine)
  endif()
  if(SANDBAG_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A library made of every source file below the given folder, except those below a subfolder with
# a CMakeLists.txt of its own (that subfolder is a target of its own).
function(sandbag_library name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS "${folder}/*/CMakeLists.txt")
  foreach(list_file IN LISTS own_lists)
    get_filename_component(own_folder "${list_file}" DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${own_folder}/")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  sandbag_warnings(${name})
endfunction()

# One test executable per folder: every *_test.cpp below it.
function(sandbag_test name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  # A subfolder with a CMakeLists.txt of its own makes its own program (one that needs other
  # libraries or labels); its sources stay out of this one.
  file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS "${folder}/*/CMakeLists.txt")
  foreach(list_file IN LISTS own_lists)
    get_filename_component(own_folder "${list_file}" DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${own_folder}/")
  endforeach()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main ${ARGN})
  target_compile_definitions(${name} PRIVATE SANDBAG_CONTENT_DIR="${SANDBAG_CONTENT_DIR}"
                                             SANDBAG_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  sandbag_warnings(${name})
  include(GoogleTest)
  # "fast" tests also run under the sanitizers; a folder may set SANDBAG_TEST_LABEL to opt out.
  if(NOT DEFINED SANDBAG_TEST_LABEL)
    set(SANDBAG_TEST_LABEL fast)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${SANDBAG_TEST_LABEL})
endfunction()
