# Cross-compiling for Windows x86-64 with Debian's MinGW-w64 (POSIX thread model, for std::thread).
# The libraries come from /usr/x86_64-w64-mingw32 (zlib) and from the cross-built prefix that
# cmake/windows-deps.sh fills, by default build-windows/deps.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VIROVUDIZED_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VIROVUDIZED_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VIROVUDIZED_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VIROVUDIZED_MINGW}-windres)
set(CMAKE_AR ${VIROVUDIZED_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VIROVUDIZED_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT VIROVUDIZED_WINDOWS_DEPS)
  get_filename_component(VIROVUDIZED_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build-windows/deps" ABSOLUTE)
endif()
set(VIROVUDIZED_WINDOWS_DEPS "${VIROVUDIZED_WINDOWS_DEPS}" CACHE PATH "Cross-built Windows libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VIROVUDIZED_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${VIROVUDIZED_MINGW} ${VIROVUDIZED_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Debian's MinGW zlib also ships an import library, which would need its DLL beside the .exe.
set(ZLIB_LIBRARY /usr/${VIROVUDIZED_MINGW}/lib/libz.a CACHE FILEPATH "")

# pkg-config must see the prefix's .pc files only, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${VIROVUDIZED_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The static runtime: the .exe runs without MinGW's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs (and GoogleTest's discovery) run under Wine with a private prefix in the build tree.
find_program(VIROVUDIZED_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(VIROVUDIZED_WINE NAMES wine64 wine)
if(VIROVUDIZED_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all ${VIROVUDIZED_WINE})
endif()
