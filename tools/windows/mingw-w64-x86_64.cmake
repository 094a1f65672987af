# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads, so std::thread works).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZENTHAR_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZENTHAR_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZENTHAR_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ZENTHAR_MINGW}-windres)
set(CMAKE_AR ${ZENTHAR_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${ZENTHAR_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the mingw sysroot and the cross-built prefix (CMAKE_PREFIX_PATH),
# never from the Linux system; programs (the generators, pkg-config) run from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${ZENTHAR_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see the cross-built .pc files only.
if(CMAKE_PREFIX_PATH)
  list(GET CMAKE_PREFIX_PATH 0 ZENTHAR_MINGW_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} ${ZENTHAR_MINGW_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  list(APPEND CMAKE_FIND_ROOT_PATH ${ZENTHAR_MINGW_PREFIX})
endif()

# Everything linked in: no DLLs to ship besides the system's own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
