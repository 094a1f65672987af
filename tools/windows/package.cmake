# Packs the Windows build into zenthar-windows.zip: the executables (stripped), the data folders
# and README.txt (with Windows line ends), in a folder zenthar-windows/.
# Run by the build with -DOUT=<build folder> -DSOURCE=<source folder> -DSTRIP=<strip program>.
set(stage ${OUT}/package/zenthar-windows)
file(REMOVE_RECURSE ${OUT}/package)
file(MAKE_DIRECTORY ${stage})
foreach(program zenthar.exe zenthar-inspect.exe)
  file(COPY ${OUT}/${program} DESTINATION ${stage})
  if(STRIP)
    execute_process(COMMAND ${STRIP} --strip-debug ${stage}/${program} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
foreach(folder cgeffects textures meshes music)
  file(COPY ${OUT}/${folder} DESTINATION ${stage})
endforeach()
configure_file(${SOURCE}/tools/windows/README.txt ${stage}/README.txt COPYONLY)
file(READ ${stage}/README.txt text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${stage}/README.txt "${text}")
file(REMOVE ${OUT}/zenthar-windows.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT}/zenthar-windows.zip --format=zip zenthar-windows
  WORKING_DIRECTORY ${OUT}/package COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${OUT}/package)
