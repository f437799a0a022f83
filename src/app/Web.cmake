# The browser build of the game: sandbag.js and sandbag.wasm, the packed content and fonts
# (sandbag.data) and the page around them, all in the build folder (build/web/).
add_executable(sandbag web_main.cpp)
target_link_libraries(sandbag PRIVATE sb_play_loop)
sandbag_warnings(sandbag)
set_target_properties(sandbag PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
set(font_dir /usr/share/fonts/truetype/dejavu)
target_link_options(sandbag PRIVATE
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB
  -sENVIRONMENT=web
  -sEXIT_RUNTIME=0
  "-sEXPORTED_RUNTIME_METHODS=[\"FS\",\"UTF8ToString\"]"
  "SHELL:--preload-file ${SANDBAG_CONTENT_DIR}@/content"
  "SHELL:--preload-file ${font_dir}/DejaVuSans.ttf@/fonts/DejaVuSans.ttf"
  "SHELL:--preload-file ${font_dir}/DejaVuSans-Bold.ttf@/fonts/DejaVuSans-Bold.ttf")
set_property(TARGET sandbag APPEND PROPERTY LINK_DEPENDS "${SANDBAG_CONTENT_DIR}")

# The page, its manifest, icon and service worker, copied beside the build.
file(GLOB page_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/web/*")
foreach(f IN LISTS page_files)
  get_filename_component(n "${f}" NAME)
  configure_file("${f}" "${CMAKE_BINARY_DIR}/${n}" COPYONLY)
endforeach()
