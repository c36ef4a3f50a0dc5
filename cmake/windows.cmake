# The Windows build's libraries. Debian ships none of them for MinGW, so the header-only ones
# are taken from the build machine's own headers (only their folders, never the C library's),
# GoogleTest is compiled from its sources, and the rest comes from the system (base/ and
# platform/win32/ reach BCrypt, WinHTTP and the Unicode calls instead).
set(QNVX_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${QNVX_HOST_HEADERS})
foreach(folder boost nlohmann fmt)
  file(CREATE_LINK /usr/include/${folder} ${QNVX_HOST_HEADERS}/${folder} SYMBOLIC)
endforeach()

add_library(Boost::headers INTERFACE IMPORTED)
target_include_directories(Boost::headers SYSTEM INTERFACE ${QNVX_HOST_HEADERS})
target_link_libraries(Boost::headers INTERFACE ws2_32 mswsock)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${QNVX_HOST_HEADERS})
add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt SYSTEM INTERFACE ${QNVX_HOST_HEADERS})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)

# Windows 10 and later; Asio needs the version named. The Windows headers' min and max macros
# would break std::min and std::max.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN)
# Kept cheap: light optimisation, no debug information, and one program that needs no MinGW
# DLL beside it.
add_compile_options(-O1 -g0)
add_link_options(-static -static-libgcc -static-libstdc++)
set(CMAKE_UNITY_BUILD ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)

if(QNVX_TESTS)
  set(INSTALL_GTEST OFF)
  set(BUILD_GMOCK OFF)
  # It names its libraries GTest::gtest and GTest::gtest_main as the installed one does.
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
