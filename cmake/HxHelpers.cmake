# hx_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...] [ENV ...])
# One GoogleTest program; each test case becomes its own CTest test so that
# ctest -j runs them side by side (each makes its own temporary prefix).
function(hx_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(NOT HX_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # A sanitizer build lists its tests when CTest runs, under the run's
  # sanitizer options, rather than while building.
  if(HX_SANITIZE)
    set(discovery PRE_TEST)
  else()
    set(discovery POST_BUILD)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE ${discovery}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
  # Labels and environment go on in a file of their own that CTest reads after
  # the discovered tests: a list handed through the discovery step would be
  # split into separate words ("LABELS a b" makes "b" a property name).
  if(ARG_LABELS OR ARG_ENV)
    set(extra "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
    file(WRITE "${extra}"
      "if(DEFINED ${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS [==[${ARG_LABELS}]==] ENVIRONMENT [==[${ARG_ENV}]==])\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${extra}")
  endif()
endfunction()
