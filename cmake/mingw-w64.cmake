# Cross build for 64-bit Windows with mingw-w64 on Linux; the tests run under
# Wine through the emulator below.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# VANTREL_WINEPREFIX (cache or environment) names the Wine prefix; by default
# it lives inside the build folder, so one build never shares Wine state with
# another.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
# The -posix compilers: the win32 thread model of GCC 12 has no std::thread
# or std::mutex.
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A static runtime: the executables then need nothing beyond the system DLLs,
# so they run on a bare Windows (and under Wine) as they are.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

if(NOT DEFINED VANTREL_WINEPREFIX)
  if(DEFINED ENV{VANTREL_WINEPREFIX})
    set(VANTREL_WINEPREFIX "$ENV{VANTREL_WINEPREFIX}")
  else()
    set(VANTREL_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
  endif()
endif()
set(VANTREL_WINEPREFIX "${VANTREL_WINEPREFIX}" CACHE PATH "Wine prefix the Windows tests run in")
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEDEBUG=-all WINEPREFIX=${VANTREL_WINEPREFIX}
    WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml=d wine)
