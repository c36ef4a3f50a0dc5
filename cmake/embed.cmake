# Compiles a folder of files into a generated source: a sorted table of
# (path, bytes) that the program serves without reading the source tree.
if(CMAKE_CROSSCOMPILING)
  # The tool runs on the build machine, so the build machine's compiler makes it.
  find_program(QNVX_HOST_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  set(QNVX_EMBED ${CMAKE_BINARY_DIR}/qnvx_embed_host)
  add_custom_command(
    OUTPUT ${QNVX_EMBED}
    COMMAND ${QNVX_HOST_CXX} -std=c++20 -O1 ${CMAKE_CURRENT_LIST_DIR}/embed_assets.cpp -o ${QNVX_EMBED}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/embed_assets.cpp
    COMMENT "Building the embedding tool for the build machine"
    VERBATIM)
  add_custom_target(qnvx_embed DEPENDS ${QNVX_EMBED})
else()
  add_executable(qnvx_embed ${CMAKE_CURRENT_LIST_DIR}/embed_assets.cpp)
  set_target_properties(qnvx_embed PROPERTIES CXX_COMPILER_LAUNCHER "")
  set(QNVX_EMBED qnvx_embed)
endif()

# qnvx_embed_tree(<target> <symbol> <folder>): adds the generated table of every
# file below <folder> to <target> under the C++ name qnvx::web_host::<symbol>.
function(qnvx_embed_tree target symbol folder)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${folder}/*")
  list(SORT files)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${symbol}.files")
  string(REPLACE ";" "\n" lines "${files}")
  file(CONFIGURE OUTPUT "${list_file}" CONTENT "${lines}\n")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${QNVX_EMBED} "${symbol}" "${folder}" "${list_file}" "${out}"
    DEPENDS qnvx_embed ${QNVX_EMBED} ${files} "${list_file}"
    COMMENT "Embedding ${folder}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
