# vantrel_layer(NAME SOURCES... [LINKS libs...])
# Makes the library vantrel_NAME from the folder NAME. Its headers are seen as
# "NAME/header.h" only by itself and by what links it: each layer gets an
# include root of its own that holds nothing but a link to its folder, so an
# include of a higher layer fails to compile.
function(vantrel_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;LINKS" ${ARGN})
  add_library(vantrel_${name} STATIC ${L_SOURCES})
  set(inc "${CMAKE_BINARY_DIR}/layer-include/${name}")
  file(MAKE_DIRECTORY "${inc}")
  if(NOT EXISTS "${inc}/${name}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${inc}/${name}" SYMBOLIC RESULT link_failed)
    if(link_failed)
      # No symbolic links on this system (Windows without developer mode):
      # build without the include fence rather than not at all.
      message(WARNING "No include fence for ${name}: ${link_failed}")
      set(inc "${PROJECT_SOURCE_DIR}")
    endif()
  endif()
  target_include_directories(vantrel_${name} PUBLIC "${inc}")
  target_link_libraries(vantrel_${name} PUBLIC ${L_LINKS})
endfunction()

# vantrel_test(NAME SOURCES... LIBS libs... [PROPERTIES test properties...])
# A GoogleTest executable whose cases ctest runs one by one (under Wine for
# the Windows build, through CMAKE_CROSSCOMPILING_EMULATOR).
function(vantrel_test name)
  if(NOT VANTREL_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vantrel_testing GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES ${T_PROPERTIES})
endfunction()

# vantrel_win_fakes(TEST NAME...)
# Windows builds only: puts the scripted fake tool (testing/win/fake_tool.cpp)
# into the folder "fake-tools" beside the test executable TEST, as NAME.exe
# for each NAME. A test hands that folder to the backend as its tool folder
# (WinBackendOptions::tools); nothing is found there through the program
# search. The fake answers from VANTREL_FAKE_DIR.
function(vantrel_win_fakes test)
  if(NOT WIN32 OR NOT VANTREL_TESTS)
    return()
  endif()
  if(NOT TARGET vantrel_fake_tool)
    add_executable(vantrel_fake_tool "${PROJECT_SOURCE_DIR}/testing/win/fake_tool.cpp")
  endif()
  set(outs)
  foreach(n ${ARGN})
    set(o "${CMAKE_CURRENT_BINARY_DIR}/fake-tools/${n}.exe")
    add_custom_command(OUTPUT "${o}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/fake-tools"
      COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:vantrel_fake_tool>" "${o}"
      DEPENDS vantrel_fake_tool VERBATIM)
    list(APPEND outs "${o}")
  endforeach()
  add_custom_target(${test}_fakes DEPENDS ${outs})
  add_dependencies(${test} ${test}_fakes)
endfunction()

# The CA bundle that the HTTPS client trusts, and nothing else. It is made at
# build time from the build machine's CA certificates (VANTREL_CA_SOURCE,
# found among the usual Linux locations unless given) and copied beside each
# executable that asks for it with vantrel_ca_bundle(target).
set(VANTREL_CA_SOURCE "" CACHE FILEPATH "CA certificates (PEM) the shipped cacert.pem is made from")
if(NOT VANTREL_CA_SOURCE)
  foreach(_ca /etc/ssl/certs/ca-certificates.crt /etc/pki/tls/certs/ca-bundle.crt /etc/ssl/cert.pem)
    if(EXISTS "${_ca}")
      set(VANTREL_CA_SOURCE "${_ca}" CACHE FILEPATH "" FORCE)
      break()
    endif()
  endforeach()
endif()
set(VANTREL_CA_BUNDLE "${CMAKE_BINARY_DIR}/cacert.pem")
if(VANTREL_CA_SOURCE)
  add_custom_command(OUTPUT "${VANTREL_CA_BUNDLE}"
    COMMAND ${CMAKE_COMMAND} -E copy "${VANTREL_CA_SOURCE}" "${VANTREL_CA_BUNDLE}"
    DEPENDS "${VANTREL_CA_SOURCE}" VERBATIM)
  add_custom_target(vantrel_ca_bundle_file DEPENDS "${VANTREL_CA_BUNDLE}")
else()
  message(WARNING "No CA certificates found: set VANTREL_CA_SOURCE, or HTTPS requests will fail")
endif()

function(vantrel_ca_bundle target)
  if(NOT TARGET vantrel_ca_bundle_file)
    return()
  endif()
  add_dependencies(${target} vantrel_ca_bundle_file)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${VANTREL_CA_BUNDLE}"
            "$<TARGET_FILE_DIR:${target}>/cacert.pem"
    VERBATIM)
endfunction()

# vantrel_tls_test(NAME SOURCES... LIBS libs... [CA_BUNDLE])
# A test that starts the loopback TLS server of transport/testdata itself
# (transport/tls_test_support.h). Made only where the HTTPS client is
# libcurl, off Windows (Wine cannot start the server) and with python3 and
# openssl on the build machine. CA_BUNDLE: the program's CA bundle beside it.
function(vantrel_tls_test name)
  if(NOT VANTREL_TESTS OR NOT VANTREL_HAVE_CURL OR WIN32)
    return()
  endif()
  cmake_parse_arguments(T "CA_BUNDLE" "" "SOURCES;LIBS" ${ARGN})
  find_program(VANTREL_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(VANTREL_OPENSSL NAMES openssl)
  if(NOT VANTREL_PYTHON3 OR NOT VANTREL_OPENSSL)
    message(STATUS "python3 or openssl missing: no ${name}")
    return()
  endif()
  vantrel_test(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    VANTREL_TEST_PYTHON="${VANTREL_PYTHON3}"
    VANTREL_TEST_OPENSSL="${VANTREL_OPENSSL}"
    VANTREL_TEST_SERVER="${PROJECT_SOURCE_DIR}/transport/testdata/tls_server.py")
  if(T_CA_BUNDLE)
    vantrel_ca_bundle(${name})
  endif()
endfunction()

# vantrel_import_qt_plugins(DIR)
# A static Qt only: links the offscreen platform plugin into every executable
# made in DIR and the folders below it, beside the default (windows) one.
function(vantrel_import_qt_plugins dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      qt_import_plugins(${t} INCLUDE Qt6::QOffscreenIntegrationPlugin)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    vantrel_import_qt_plugins("${d}")
  endforeach()
endfunction()
