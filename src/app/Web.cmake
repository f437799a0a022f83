# The browser build of the game: sandbag.js and sandbag.wasm, the packed content and fonts
# (sandbag.data) and the page around them, in the build folder (build/web/); then the folder that
# is served, build/web/site: only the files the page needs, versioned and precompressed
# (cmake/stage-web.mjs).
add_executable(sandbag web_main.cpp)
target_link_libraries(sandbag PRIVATE sb_play_loop)
sandbag_warnings(sandbag)
set_target_properties(sandbag PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")

# The two DejaVu fonts cut down to the characters the game can show (Latin letters with their
# accents, punctuation, the euro, arrows, check marks): 60 KB instead of 1.47 MB. The glyph
# outlines are kept as they are; hinting, which the rasteriser ignores, goes.
find_program(SANDBAG_FONT_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(font_dir /usr/share/fonts/truetype/dejavu)
set(subset_dir "${CMAKE_BINARY_DIR}/fonts")
set(font_unicodes "U+0020-007E,U+00A0-017F,U+2010-2027,U+2030-203A,U+20AC,U+2190-2193,U+2212,U+2713,U+2715,U+FFFD")
set(subset_fonts "")
foreach(font DejaVuSans DejaVuSans-Bold)
  add_custom_command(
    OUTPUT "${subset_dir}/${font}.ttf"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${subset_dir}"
    COMMAND "${SANDBAG_FONT_PYTHON}" -m fontTools.subset "${font_dir}/${font}.ttf"
            "--unicodes=${font_unicodes}" --layout-features=kern --no-hinting "--drop-tables+=FFTM"
            "--output-file=${subset_dir}/${font}.ttf"
    DEPENDS "${font_dir}/${font}.ttf"
    COMMENT "Subsetting ${font}"
    VERBATIM)
  list(APPEND subset_fonts "${subset_dir}/${font}.ttf")
endforeach()
add_custom_target(sandbag_fonts DEPENDS ${subset_fonts})
add_dependencies(sandbag sandbag_fonts)

target_link_options(sandbag PRIVATE
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB
  -sENVIRONMENT=web
  -sEXIT_RUNTIME=0
  "-sEXPORTED_RUNTIME_METHODS=[\"FS\",\"UTF8ToString\"]"
  "SHELL:--preload-file ${SANDBAG_CONTENT_DIR}@/content"
  "SHELL:--preload-file ${subset_dir}/DejaVuSans.ttf@/fonts/DejaVuSans.ttf"
  "SHELL:--preload-file ${subset_dir}/DejaVuSans-Bold.ttf@/fonts/DejaVuSans-Bold.ttf")
set_property(TARGET sandbag APPEND PROPERTY LINK_DEPENDS "${SANDBAG_CONTENT_DIR}" ${subset_fonts})

# The page, its manifest, icon and service worker, copied beside the build (for a look at the
# build folder; the served copies are in site/).
file(GLOB page_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/web/*")
foreach(f IN LISTS page_files)
  get_filename_component(n "${f}" NAME)
  configure_file("${f}" "${CMAKE_BINARY_DIR}/${n}" COPYONLY)
endforeach()

find_program(SANDBAG_NODE node REQUIRED)
set(stage_script "${CMAKE_SOURCE_DIR}/cmake/stage-web.mjs")
add_custom_command(
  OUTPUT "${CMAKE_BINARY_DIR}/site/version"
  COMMAND "${SANDBAG_NODE}" "${stage_script}" "${CMAKE_SOURCE_DIR}/web" "${CMAKE_BINARY_DIR}"
          "${CMAKE_BINARY_DIR}/site"
  DEPENDS sandbag ${page_files} "${stage_script}"
  COMMENT "Staging the served page (site/): versioned, precompressed"
  VERBATIM)
add_custom_target(sandbag_site ALL DEPENDS "${CMAKE_BINARY_DIR}/site/version")
