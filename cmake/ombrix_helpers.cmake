set(OMBRIX_LSAN_SUPPRESSIONS ${CMAKE_SOURCE_DIR}/tests/support/lsan.supp)
# Sanitizer builds: the leak suppressions, and Python objects in plain malloc
# blocks, which the leak checker scans (it does not scan the interpreter's own
# arenas, so what only they point to would read as leaked).
# GCC 12's leak checker can take a garbage record of dynamic TLS (seen at the
# program's exit after a PDF export) and crash in its scan; without the
# interception it scans no dynamic TLS, which can add reports, never hide one.
set(OMBRIX_SANITIZER_ENV "LSAN_OPTIONS=suppressions=${OMBRIX_LSAN_SUPPRESSIONS}" "PYTHONMALLOC=malloc"
  "ASAN_OPTIONS=intercept_tls_get_addr=0")

# Every test runs with a HOME of its own under build/test-homes, never the
# user's. Plain tests (scripts, pytest files) get a folder each, emptied by the
# test_homes setup test before they run; GoogleTest programs start in a shared
# one and give each case a temporary HOME of its own (tests/support/temp_home).
set(OMBRIX_TEST_HOMES ${CMAKE_BINARY_DIR}/test-homes)
file(MAKE_DIRECTORY ${OMBRIX_TEST_HOMES}/gtest)

# Sources of a folder, picked up by name so that new files need no list edits.
function(ombrix_sources out)
  set(_all)
  foreach(dir IN LISTS ARGN)
    file(GLOB _found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(APPEND _all ${_found})
  endforeach()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# Registers the GoogleTest cases of an executable in CTest. They run through env
# with the sanitizer settings (discovered tests take one ENVIRONMENT entry
# only), then through the wrapper a caller sets to run every test (tests/ui).
function(ombrix_gtest_discover name)
  set(_launcher env HOME=${OMBRIX_TEST_HOMES}/gtest)
  if(OMBRIX_SANITIZE)
    list(APPEND _launcher ${OMBRIX_SANITIZER_ENV})
  endif()
  list(APPEND _launcher ${OMBRIX_GTEST_EMULATOR})
  if(_launcher)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR "${_launcher}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES FIXTURES_REQUIRED ombrix_fixtures)
endfunction()

# A GoogleTest executable from every *_test.cpp in a tests folder (or a list of
# folders), registered in CTest.
# Each test runs with HOME pointing to a fresh temporary folder (see tests/support).
function(ombrix_gtest name dirs)
  set(_tests)
  foreach(_dir IN LISTS dirs)
    file(GLOB _found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${_dir}/*_test.cpp)
    list(APPEND _tests ${_found})
  endforeach()
  if(NOT _tests)
    return()
  endif()
  add_executable(${name} ${_tests})
  target_link_libraries(${name} PRIVATE ombrix_test_support GTest::gtest GTest::gmock ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${OMBRIX_BIN};${OMBRIX_ARROW_RPATH}")
  ombrix_gtest_discover(${name})
endfunction()

# Sanitizer builds: every plain test of the calling folder (scripts that start
# the program, pytest suites) reads the leak suppressions too.
function(ombrix_sanitizer_env)
  if(NOT OMBRIX_SANITIZE)
    return()
  endif()
  get_property(_tests DIRECTORY PROPERTY TESTS)
  foreach(_test IN LISTS _tests)
    set_property(TEST ${_test} APPEND PROPERTY ENVIRONMENT ${OMBRIX_SANITIZER_ENV})
  endforeach()
endfunction()

# Gives every plain test of the calling folder its own HOME (see above).
function(ombrix_test_homes)
  get_property(_tests DIRECTORY PROPERTY TESTS)
  foreach(_test IN LISTS _tests)
    string(MAKE_C_IDENTIFIER "${_test}" _folder)
    set(_home ${OMBRIX_TEST_HOMES}/${_folder})
    set_property(TEST ${_test} APPEND PROPERTY ENVIRONMENT "HOME=${_home}")
    set_property(TEST ${_test} APPEND PROPERTY FIXTURES_REQUIRED ombrix_test_homes)
    set_property(GLOBAL APPEND PROPERTY OMBRIX_PLAIN_TEST_HOMES ${_home})
  endforeach()
endfunction()
