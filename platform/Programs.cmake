# Included from platform/CMakeLists.txt: the version record every program
# carries, the hxsvc tool, and the helper programs of the tests.

# The suite's four-part version, compiled into FileVersion.cpp; every program
# that links hxplatform is made to pull that record in.
foreach(part MAJOR MINOR PATCH TWEAK)
  if(NOT PROJECT_VERSION_${part})
    set(PROJECT_VERSION_${part} 0)
  endif()
endforeach()
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/FileVersion.cpp PROPERTIES COMPILE_DEFINITIONS
  "HX_VERSION_MAJOR=${PROJECT_VERSION_MAJOR};HX_VERSION_MINOR=${PROJECT_VERSION_MINOR};HX_VERSION_RELEASE=${PROJECT_VERSION_PATCH};HX_VERSION_BUILD=${PROJECT_VERSION_TWEAK}")
target_link_options(hxplatform INTERFACE "LINKER:--undefined=hx_file_version_record")

add_executable(hxsvc ${CMAKE_CURRENT_SOURCE_DIR}/tools/hxsvc.cpp)
target_link_libraries(hxsvc PRIVATE hxplatform)

if(HX_BUILD_TESTS)
  # Helper programs of the tests live in one folder that every test program
  # knows (hx::testing::TestProgram).
  set(HX_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/testbin)
  target_compile_definitions(hxtestsupport INTERFACE HX_TEST_BIN_DIR="${HX_TEST_BIN_DIR}")

  add_executable(hxtestservice ${CMAKE_CURRENT_SOURCE_DIR}/tests/helpers/TestService.cpp)
  target_link_libraries(hxtestservice PRIVATE hxplatform)
  add_executable(hxtestpeer ${CMAKE_CURRENT_SOURCE_DIR}/tests/helpers/TestPeer.cpp)
  target_link_libraries(hxtestpeer PRIVATE hxplatform)
  # Carries a version of its own and nothing of hxplatform.
  add_executable(hxtestversioned ${CMAKE_CURRENT_SOURCE_DIR}/tests/helpers/Versioned.cpp)
  target_include_directories(hxtestversioned PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(hxtestservice hxtestpeer hxtestversioned PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${HX_TEST_BIN_DIR})

  add_custom_target(hxtesthelpers DEPENDS hxtestservice hxtestpeer hxtestversioned hxsvc)
  add_dependencies(platform_tests hxtesthelpers)
  target_compile_definitions(platform_tests PRIVATE HX_HXSVC_PATH="$<TARGET_FILE:hxsvc>"
    HX_PROJECT_VERSION_MAJOR=${PROJECT_VERSION_MAJOR} HX_PROJECT_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    HX_PROJECT_VERSION_RELEASE=${PROJECT_VERSION_PATCH} HX_PROJECT_VERSION_BUILD=${PROJECT_VERSION_TWEAK})
endif()

add_executable(hxini ${CMAKE_CURRENT_SOURCE_DIR}/tools/hxini.cpp)
target_link_libraries(hxini PRIVATE hxplatform)
install(TARGETS hxsvc hxini RUNTIME DESTINATION .)
if(TARGET platform_tests)
  add_dependencies(platform_tests hxini)
  target_compile_definitions(platform_tests PRIVATE HX_HXINI_PATH="$<TARGET_FILE:hxini>")
endif()
