# The unit tests built for Windows and run under Wine, and the headless program under Wine
# answering a page's WebSocket. Included from tests/CMakeLists.txt in the Windows build.

# Test files that cannot be built for Windows at all, one line each in windows-excluded.txt
# ("file <path>: reason"); their tests are named in the same list.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../windows-excluded.txt excluded_lines REGEX "^file ")
foreach(line IN LISTS excluded_lines)
  string(REGEX REPLACE "^file ([^:]+):.*" "\\1" excluded_file "${line}")
  get_target_property(objects qnvx_unit_test_objects SOURCES)
  list(REMOVE_ITEM objects ${excluded_file})
  set_target_properties(qnvx_unit_test_objects PROPERTIES SOURCES "${objects}")
endforeach()

# The test files share names in their anonymous namespaces: each is a unit of its own.
set_target_properties(qnvx_unit_test_objects qnvx_test_support PROPERTIES UNITY_BUILD OFF)
target_link_libraries(qnvx_unit_test_objects PRIVATE qnvx_platform_fake qnvx_test_support
  Boost::headers GTest::gtest)
target_precompile_headers(qnvx_unit_test_objects PRIVATE ${QNVX_COMMON_HEADERS} <gtest/gtest.h>)
add_executable(qnvx_unit_tests
  $<TARGET_OBJECTS:qnvx_unit_test_objects> $<TARGET_OBJECTS:qnvx_test_support>)
target_link_libraries(qnvx_unit_tests PRIVATE qnvx_core GTest::gtest_main)

# The Win32 facilities' own tests, with the stand-in capture library in a folder beside the
# test program.
target_sources(qnvx_unit_test_objects PRIVATE
  unit/divert_batch_test.cpp
  unit/divert_capture_test.cpp
  unit/win32_desktop_test.cpp
  unit/win32_input_test.cpp
  unit/winhttp_download_test.cpp)
add_library(qnvx_fake_divert SHARED support/fake_divert_library.cpp)
target_include_directories(qnvx_fake_divert PRIVATE ${PROJECT_SOURCE_DIR}/src)
set_target_properties(qnvx_fake_divert PROPERTIES OUTPUT_NAME WinDivert PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fake-divert)
add_dependencies(qnvx_unit_tests qnvx_fake_divert)

# Wine, in a prefix of the build's own made once (no display: its window driver stays off).
find_program(QNVX_WINE NAMES wine64 wine REQUIRED)
find_program(DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(QNVX_WINE_RUN ${DEBIAN_PYTHON} -B ${CMAKE_CURRENT_LIST_DIR}/wine_run.py
    --wine ${QNVX_WINE} --prefix ${CMAKE_BINARY_DIR}/wine-prefix)
add_test(NAME windows-unit
  COMMAND ${QNVX_WINE_RUN} --excluded ${CMAKE_CURRENT_LIST_DIR}/../windows-excluded.txt
          -- $<TARGET_FILE:qnvx_unit_tests> --gtest_brief=1)
set_tests_properties(windows-unit PROPERTIES TIMEOUT 900)
add_test(NAME windows-headless
  COMMAND ${QNVX_WINE_RUN} --headless-check ${CMAKE_CURRENT_LIST_DIR}/../live/bridge_call.py
          -- $<TARGET_FILE:dps_quenvar>)
set_tests_properties(windows-headless PROPERTIES TIMEOUT 300)
