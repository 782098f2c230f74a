# Sources of a folder, picked up by name so that new files need no list edits.
function(ombrix_sources out)
  set(_all)
  foreach(dir IN LISTS ARGN)
    file(GLOB _found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(APPEND _all ${_found})
  endforeach()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# A GoogleTest executable from every *_test.cpp in a tests folder, registered in CTest.
# Each test runs with HOME pointing to a fresh temporary folder (see tests/support).
function(ombrix_gtest name dir)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_test.cpp)
  if(NOT _tests)
    return()
  endif()
  add_executable(${name} ${_tests})
  target_link_libraries(${name} PRIVATE ombrix_test_support GTest::gtest GTest::gmock ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${OMBRIX_BIN};${OMBRIX_ARROW_RPATH}")
  # Set by a caller that runs every test through a wrapper (tests/ui).
  if(OMBRIX_GTEST_EMULATOR)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${OMBRIX_GTEST_EMULATOR})
  endif()
  set(_env "")
  if(OMBRIX_SANITIZE)
    set(_env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES FIXTURES_REQUIRED ombrix_fixtures ENVIRONMENT "${_env}")
endfunction()
