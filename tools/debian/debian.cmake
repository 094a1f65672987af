# The Debian package (make deb): the program and its data folders in /usr/lib/zenthar, where it
# finds them beside its real executable, /usr/bin/zenthar a link to it, a menu entry with the
# generated icon, and the manual page made from --help. Depends comes from the shared libraries
# the program links (dpkg-shlibdeps).
function(zenthar_debian_package)
  set(stage ${CMAKE_BINARY_DIR}/package)
  set(manpage ${stage}/zenthar.6.gz)
  add_custom_command(OUTPUT ${manpage}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:zenthar> -DVERSION=${PROJECT_VERSION} -DOUT=${stage}/zenthar.6
            -P ${CMAKE_SOURCE_DIR}/tools/debian/manpage.cmake
    COMMAND gzip -9nf ${stage}/zenthar.6
    DEPENDS zenthar ${CMAKE_SOURCE_DIR}/tools/debian/manpage.cmake
    COMMENT "Writing the manual page" VERBATIM)
  add_custom_target(zenthar_package_files ALL DEPENDS ${manpage} ${ZENTHAR_ICON})
  add_dependencies(zenthar_package_files zenthar_icon)
  file(MAKE_DIRECTORY ${stage}/bin)
  file(CREATE_LINK ../lib/zenthar/zenthar ${stage}/bin/zenthar SYMBOLIC)

  install(TARGETS zenthar RUNTIME DESTINATION lib/zenthar)
  install(DIRECTORY ${ZENTHAR_OUT}/cgeffects ${ZENTHAR_OUT}/textures ${ZENTHAR_OUT}/meshes ${ZENTHAR_OUT}/music
    DESTINATION lib/zenthar)
  install(FILES ${stage}/bin/zenthar DESTINATION bin)
  install(FILES ${CMAKE_SOURCE_DIR}/tools/debian/zenthar.desktop DESTINATION share/applications)
  install(FILES ${ZENTHAR_ICON} DESTINATION share/icons/hicolor/64x64/apps)
  install(FILES ${manpage} DESTINATION share/man/man6)

  set(CPACK_GENERATOR DEB PARENT_SCOPE)
  set(CPACK_PACKAGE_NAME zenthar PARENT_SCOPE)
  set(CPACK_PACKAGE_VENDOR zenthar PARENT_SCOPE)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audiovisual show" PARENT_SCOPE)
  set(CPACK_PACKAGE_DESCRIPTION
    "One window, one music track and about 203 seconds of animated 3D scenes drawn in step with the music and post-processed into spectrum-driven slices, glows, film grain, letterbox bars and wipes. Runs on any OpenGL driver with a compatibility profile, down to Mesa's software rasteriser."
    PARENT_SCOPE)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr PARENT_SCOPE)
  set(CPACK_STRIP_FILES ON PARENT_SCOPE)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT PARENT_SCOPE)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "zenthar developers <zenthar@localhost>" PARENT_SCOPE)
  set(CPACK_DEBIAN_PACKAGE_SECTION games PARENT_SCOPE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON PARENT_SCOPE)
  # The GL library loads the driver at run time, so the linked libraries do not name it; ffmpeg
  # is needed only for --video.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri" PARENT_SCOPE)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ffmpeg" PARENT_SCOPE)
endfunction()
