# The Windows build, cross-compiled with tools/windows/mingw-w64-x86_64.cmake against the static
# libraries of tools/windows/build-deps.sh (CMAKE_PREFIX_PATH). Included by the top CMakeLists.

# SDL's static package has no SDL2::SDL2 target; the show links the static library under that name.
if(NOT TARGET SDL2::SDL2 AND TARGET SDL2::SDL2-static)
  add_library(SDL2::SDL2 ALIAS SDL2::SDL2-static)
endif()

include(${CMAKE_SOURCE_DIR}/tools/host-headers.cmake)

# The GL headers of mingw-w64 pull in <windows.h> unless the calling-convention macros are set;
# with them set (as windows.h itself defines them) the show's GL code sees no Windows names.
add_compile_definitions(WINAPI=__stdcall APIENTRY=WINAPI CALLBACK=__stdcall
  "WINGDIAPI=__declspec(dllimport)" SDL_MAIN_HANDLED)

# No tests or benchmarks cross-built: they run on Linux, and the Windows executables are tested
# as programs under Wine (make test-windows).
set(ZENTHAR_TESTS OFF CACHE BOOL "" FORCE)
set(ZENTHAR_BENCH OFF CACHE BOOL "" FORCE)

# The asset generators are host programs: the data folders come from a Linux build's output
# (ZENTHAR_ASSETS_FROM, the folder holding textures/, meshes/ and music/).
set(ZENTHAR_ASSETS_FROM "" CACHE PATH "Build folder whose generated data folders the Windows build copies")
if(NOT ZENTHAR_ASSETS_FROM)
  message(FATAL_ERROR "Set ZENTHAR_ASSETS_FROM to a Linux build folder with generated assets (make windows does)")
endif()

function(zenthar_copy_assets from)
  set(outputs)
  foreach(folder textures meshes music)
    file(GLOB files ${from}/${folder}/*)
    if(NOT files)
      message(FATAL_ERROR "${from}/${folder} holds no generated assets: build the Linux assets first")
    endif()
    foreach(file ${files})
      get_filename_component(name ${file} NAME)
      add_custom_command(OUTPUT ${ZENTHAR_OUT}/${folder}/${name}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${ZENTHAR_OUT}/${folder}/${name}
        DEPENDS ${file} VERBATIM)
      list(APPEND outputs ${ZENTHAR_OUT}/${folder}/${name})
    endforeach()
  endforeach()
  set_property(GLOBAL PROPERTY ZENTHAR_WINDOWS_ASSETS ${outputs})
  add_custom_target(zenthar_assets ALL DEPENDS ${outputs})
  add_dependencies(zenthar zenthar_assets)
endfunction()

# zenthar-windows.zip, remade whenever an executable or a data file changes.
function(zenthar_windows_package)
  get_property(assets GLOBAL PROPERTY ZENTHAR_WINDOWS_ASSETS)
  add_custom_command(OUTPUT ${ZENTHAR_OUT}/zenthar-windows.zip
    COMMAND ${CMAKE_COMMAND} -DOUT=${ZENTHAR_OUT} -DSOURCE=${CMAKE_SOURCE_DIR} -DSTRIP=${CMAKE_STRIP}
      -P ${CMAKE_SOURCE_DIR}/tools/windows/package.cmake
    DEPENDS zenthar zenthar-inspect ${ZENTHAR_SHADER_OUTPUTS} ${assets}
      ${CMAKE_SOURCE_DIR}/tools/windows/README.txt ${CMAKE_SOURCE_DIR}/tools/windows/package.cmake
    COMMENT "Packing zenthar-windows.zip" VERBATIM)
  add_custom_target(zenthar_windows_package ALL DEPENDS ${ZENTHAR_OUT}/zenthar-windows.zip)
endfunction()
