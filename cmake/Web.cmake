# The browser build (Emscripten from Debian). Debian's header-only libraries are used from
# /usr/include, but only through folders that hold just them: the host's C headers must never be
# seen by the WebAssembly compiler. Emscripten's C++ library lacks a few C++20 pieces; the small
# headers in cmake/web-shims fill them.
set(SANDBAG_WEB_HEADERS "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${SANDBAG_WEB_HEADERS}")
foreach(dir nlohmann glm tweeny)
  if(NOT EXISTS "/usr/include/${dir}")
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/setup")
  endif()
  file(CREATE_LINK "/usr/include/${dir}" "${SANDBAG_WEB_HEADERS}/${dir}" SYMBOLIC)
endforeach()
include_directories(SYSTEM "${SANDBAG_WEB_HEADERS}")
include_directories(BEFORE SYSTEM "${CMAKE_SOURCE_DIR}/cmake/web-shims")
add_compile_options("SHELL:-include ${CMAKE_SOURCE_DIR}/cmake/web-shims/sandbag_web_shims.h")
# Particles and physics loops vectorise for WebAssembly SIMD (every current browser runs it).
add_compile_options(-msimd128)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
add_library(glm::glm INTERFACE IMPORTED)
add_library(Threads::Threads INTERFACE IMPORTED)

# The content loader and the ad layer catch exceptions: keep C++ exceptions working, as
# WebAssembly's own exception handling. The older JavaScript-based kind routes every call that
# may throw out of a function with cleanups through a JavaScript trampoline (invoke_*), which
# cost the particle step about a third of its time.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

