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
else()
  find_package(nlohmann_json 3.10 REQUIRED)
  find_package(fmt REQUIRED)
  find_package(CURL REQUIRED)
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
# vantrel::sodium. The mingw cross build has them only once they are built
# for it; until then these flags are off and the layers that need them build
# without them.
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

# Qt for the window, found here so that every layer sees the same targets.
if(VANTREL_GUI AND NOT TARGET Qt6::Widgets)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)
endif()
