# The web build, compiled with Debian's emscripten against the static libraries of
# tools/web/build-deps.sh (CMAKE_PREFIX_PATH): build-web/ holds index.html, index.js, index.wasm
# and index.data, the data folders packed for the page. Included by the top CMakeLists.

if(NOT CMAKE_PREFIX_PATH)
  message(FATAL_ERROR "Set CMAKE_PREFIX_PATH to the prefix of tools/web/build-deps.sh (make web does)")
endif()
list(GET CMAKE_PREFIX_PATH 0 ZENTHAR_WEB_PREFIX)
# pkg-config must see the cross-built .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} ${ZENTHAR_WEB_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
list(APPEND CMAKE_FIND_ROOT_PATH ${ZENTHAR_WEB_PREFIX})

# emscripten's sysroot has an SDL2 package of its own that downloads SDL: name ours.
find_package(SDL2 REQUIRED CONFIG PATHS ${ZENTHAR_WEB_PREFIX}/lib/cmake/SDL2 NO_DEFAULT_PATH)
if(NOT TARGET SDL2::SDL2 AND TARGET SDL2::SDL2-static)
  add_library(SDL2::SDL2 ALIAS SDL2::SDL2-static)
endif()
find_package(PNG REQUIRED)

# The browser's GL is emscripten's own (WebGL 2, OpenGL ES 3.0); nothing to find.
add_library(OpenGL::GL INTERFACE IMPORTED)

include(${CMAKE_SOURCE_DIR}/tools/host-headers.cmake)

# No tests, benchmarks or tools: the page is tested in a browser (make test-web).
set(ZENTHAR_TESTS OFF CACHE BOOL "" FORCE)
set(ZENTHAR_BENCH OFF CACHE BOOL "" FORCE)

# The asset generators are host programs: the data folders come from a Linux build's output.
set(ZENTHAR_ASSETS_FROM "" CACHE PATH "Build folder whose generated data folders the web build packs")
if(NOT ZENTHAR_ASSETS_FROM)
  message(FATAL_ERROR "Set ZENTHAR_ASSETS_FROM to a Linux build folder with generated assets (make web does)")
endif()

# The page: index.html from the page template, and the show's folders in index.data, unpacked
# into the program's working directory before main runs.
function(zenthar_web_page)
  set(page ${CMAKE_SOURCE_DIR}/tools/web/index.html)
  set(packed)
  set(pack_options)
  foreach(folder textures meshes music)
    file(GLOB files ${ZENTHAR_ASSETS_FROM}/${folder}/*)
    if(NOT files)
      message(FATAL_ERROR "${ZENTHAR_ASSETS_FROM}/${folder} holds no generated assets: build the Linux assets first")
    endif()
    list(APPEND packed ${files})
    list(APPEND pack_options "SHELL:--preload-file ${ZENTHAR_ASSETS_FROM}/${folder}@/${folder}")
  endforeach()
  list(APPEND packed ${ZENTHAR_SHADERS})
  list(APPEND pack_options "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/data/cgeffects@/cgeffects")

  set_target_properties(zenthar PROPERTIES OUTPUT_NAME index SUFFIX .html
    LINK_DEPENDS "${page};${CMAKE_SOURCE_DIR}/tools/web/page.js;${packed}")
  target_link_options(zenthar PRIVATE ${pack_options}
    "SHELL:--shell-file ${page}"
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/tools/web/page.js"
    # emscripten 3.1.6 cannot minify a page template under node 20.
    -sMINIFY_HTML=0
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728
    # The page calls the show from its Play button; SDL's Web Audio backend resumes its
    # context on that gesture.
    "-sEXPORTED_FUNCTIONS=_main,_zentharPlay,_zentharFramesDrawn,_zentharSeek,_zentharHeldFrameDrawn,_zentharRelease"
    "-sEXPORTED_RUNTIME_METHODS=ccall"
    # (from a file: the names start with a dollar sign, which no shell may see).
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/tools/web/library-functions.json
    -sEXIT_RUNTIME=0)
endfunction()

# The page's music decoded as the page decodes it, checked under node (make test-web); kept out
# of the page's folder.
function(zenthar_web_checks)
  add_executable(zenthar-track-check ${CMAKE_SOURCE_DIR}/tools/web/track_check.cpp)
  target_link_libraries(zenthar-track-check PRIVATE zenthar_core)
  set_target_properties(zenthar-track-check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/checks)
  # Node's own file system, so that the check reads the track where it lies.
  target_link_options(zenthar-track-check PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
endfunction()
