# Third-party libraries. On Debian they come from the system packages; on
# Windows from vcpkg (see vcpkg.json). The mingw cross build here has no
# package of its own for the header-only libraries: it sees the Debian
# headers through a folder of symlinks, never through -isystem /usr/include.
if(MINGW AND CMAKE_CROSSCOMPILING AND NOT VCPKG_TOOLCHAIN)
  set(_hdr "${CMAKE_BINARY_DIR}/host-headers")
  file(MAKE_DIRECTORY "${_hdr}")
  foreach(_d nlohmann fmt)
    if(NOT EXISTS "${_hdr}/${_d}")
      file(CREATE_LINK "/usr/include/${_d}" "${_hdr}/${_d}" SYMBOLIC)
    endif()
  endforeach()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  target_include_directories(nlohmann_json::nlohmann_json INTERFACE "${_hdr}")
  add_library(fmt::fmt INTERFACE IMPORTED GLOBAL)
  target_include_directories(fmt::fmt INTERFACE "${_hdr}")
  target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY=1)
  if(VANTREL_TESTS)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
    # GoogleTest 1.11 and later define these names themselves.
    foreach(_t gtest gtest_main gmock gmock_main)
      if(NOT TARGET GTest::${_t})
        add_library(GTest::${_t} ALIAS ${_t})
      endif()
    endforeach()
  endif()
  # libcurl and libsodium, cross-built by scripts/win-deps into the folder
  # VANTREL_WIN_DEPS (scripts/common.sh passes it). That folder holds the
  # cross-built Qt too: each library's headers are seen through links of
  # their own, so linking libcurl does not make Qt's headers visible.
  set(VANTREL_WIN_DEPS "" CACHE PATH "Prefix of the cross-built Qt, libcurl and libsodium")
  if(VANTREL_WIN_DEPS)
    if(NOT EXISTS "${VANTREL_WIN_DEPS}/share/vantrel-win-deps/key.txt")
      message(FATAL_ERROR "VANTREL_WIN_DEPS=${VANTREL_WIN_DEPS} is no complete build of scripts/win-deps")
    endif()
    set(_dep_inc "${CMAKE_BINARY_DIR}/win-deps-include")
    foreach(_lib curl sodium)
      file(MAKE_DIRECTORY "${_dep_inc}/${_lib}")
    endforeach()
    foreach(_link curl/curl sodium/sodium sodium/sodium.h)
      get_filename_component(_name "${_link}" NAME)
      file(CREATE_LINK "${VANTREL_WIN_DEPS}/include/${_name}" "${_dep_inc}/${_link}" SYMBOLIC)
    endforeach()

    add_library(vantrel::sodium STATIC IMPORTED GLOBAL)
    set_target_properties(vantrel::sodium PROPERTIES
      IMPORTED_LOCATION "${VANTREL_WIN_DEPS}/lib/libsodium.a"
      INTERFACE_INCLUDE_DIRECTORIES "${_dep_inc}/sodium"
      INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)

    # A static libcurl over Schannel, with zlib for content decoding: the
    # libraries it calls.
    add_library(CURL::libcurl STATIC IMPORTED GLOBAL)
    set_target_properties(CURL::libcurl PROPERTIES
      IMPORTED_LOCATION "${VANTREL_WIN_DEPS}/lib/libcurl.a"
      INTERFACE_INCLUDE_DIRECTORIES "${_dep_inc}/curl"
      INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
      INTERFACE_LINK_LIBRARIES "${VANTREL_WIN_DEPS}/lib/libz.a;ws2_32;crypt32;bcrypt;advapi32;winmm")
  endif()
else()
  find_package(nlohmann_json 3.10 REQUIRED)
  find_package(fmt REQUIRED)
  find_package(CURL REQUIRED)
  # The decoder the CA bundle is checked with: the TLS library of libcurl.
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
  add_library(vantrel::sodium ALIAS PkgConfig::SODIUM)
  if(VANTREL_TESTS)
    find_package(GTest REQUIRED)
  endif()
  if(VANTREL_BENCH)
    find_package(benchmark REQUIRED)
  endif()
endif()

# HTTPS (libcurl) and signatures (libsodium) as the targets CURL::libcurl and
# vantrel::sodium. The mingw cross build has them only when it is given the
# libraries scripts/win-deps builds; without them these flags are off and
# the layers that need them build without them.
if(TARGET CURL::libcurl)
  set(VANTREL_HAVE_CURL ON)
else()
  set(VANTREL_HAVE_CURL OFF)
endif()
if(TARGET vantrel::sodium)
  set(VANTREL_HAVE_SODIUM ON)
else()
  set(VANTREL_HAVE_SODIUM OFF)
endif()

# Qt 6 for the window. The mingw cross build finds the Qt that
# scripts/win-deps builds when it is configured through that Qt's
# bin/qt-cmake (its toolchain file), not through CMAKE_PREFIX_PATH.
if(VANTREL_GUI)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Test)
  get_target_property(_qt_type Qt6::Core TYPE)
  if(_qt_type STREQUAL "STATIC_LIBRARY")
    # A static Qt links its default platform plugin (windows) by itself; the
    # offscreen one, which the tests and screenshots use, only when asked.
    # Asked here once for every executable of the project, at the end of the
    # configuration, when all targets exist; executables without Qt ignore it.
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL vantrel_import_qt_plugins "${CMAKE_SOURCE_DIR}")
  endif()
endif()

# Every Windows program that ctest runs under Wine (the test discovery of a
# GoogleTest executable included) draws Qt offscreen and needs no display.
# Wine passes no variable that begins with QT_ on to a Windows process, but
# passes WINEQT_X on as QT_X; Qt logs to the debugger channel unless told
# otherwise. Set in the emulator's command rather than as a test property, so
# that it reaches the discovery run too.
if(WIN32 AND CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 _emu)
  if(_emu STREQUAL "env")
    list(INSERT CMAKE_CROSSCOMPILING_EMULATOR 1
      WINEQT_QPA_PLATFORM=offscreen
      WINEQT_QPA_FONTDIR=Z:/usr/share/fonts/truetype/dejavu
      WINEQT_FORCE_STDERR_LOGGING=1)
  endif()
endif()
