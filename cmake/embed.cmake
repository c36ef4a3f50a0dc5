# Compiles a folder of files into a generated source: a sorted table of
# (path, bytes) that the program serves without reading the source tree.
add_executable(qnvx_embed ${CMAKE_CURRENT_LIST_DIR}/embed_assets.cpp)
set_target_properties(qnvx_embed PROPERTIES CXX_COMPILER_LAUNCHER "")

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
    COMMAND qnvx_embed "${symbol}" "${folder}" "${list_file}" "${out}"
    DEPENDS qnvx_embed ${files} "${list_file}"
    COMMENT "Embedding ${folder}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
