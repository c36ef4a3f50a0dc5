# What every build of this tree (the program's and the fuzz targets') does to build fast:
# ccache and lld where they are installed, and the headers nearly every file of a target
# parses, compiled once per target (target_precompile_headers with QNVX_COMMON_HEADERS).
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Precompiled headers are cached only when ccache may ignore their defines and stamps.
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
endif()
# lld links the test programs three to four times faster than GNU ld.
find_program(LLD_PROGRAM ld.lld)
if(LLD_PROGRAM)
  add_link_options(-fuse-ld=lld)
endif()

set(QNVX_COMMON_HEADERS
  <algorithm> <chrono> <cstdint> <expected> <filesystem> <functional> <map> <memory> <mutex>
  <optional> <span> <string> <string_view> <unordered_map> <vector>
  <fmt/format.h> <nlohmann/json.hpp>)
