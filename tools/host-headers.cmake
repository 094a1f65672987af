# CLI11 and nlohmann_json are header-only: their Debian packages serve the cross builds too. Only
# the headers are copied, since their CMake packages would put the Linux /usr/include on the
# compiler's path.
set(ZENTHAR_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
foreach(header_dir /usr/include/CLI /usr/include/nlohmann)
  if(NOT EXISTS ${header_dir})
    message(FATAL_ERROR "${header_dir} is missing: install libcli11-dev and nlohmann-json3-dev")
  endif()
  file(COPY ${header_dir} DESTINATION ${ZENTHAR_HOST_HEADERS})
endforeach()
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${ZENTHAR_HOST_HEADERS})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${ZENTHAR_HOST_HEADERS})
