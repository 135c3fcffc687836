# The local start page's build output, "../dist" beside this folder, compressed into the
# program's asset table when the program is built.
cmake_path(ABSOLUTE_PATH CMAKE_CURRENT_SOURCE_DIR OUTPUT_VARIABLE TEVLORA_DIST_DIR)
cmake_path(APPEND TEVLORA_DIST_DIR .. dist)
cmake_path(NORMAL_PATH TEVLORA_DIST_DIR)
file(GLOB_RECURSE tevlora_dist_files CONFIGURE_DEPENDS ${TEVLORA_DIST_DIR}/*)

set(TEVLORA_ASSETS_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_assets.cpp)
add_custom_command(
  OUTPUT ${TEVLORA_ASSETS_SOURCE}
  COMMAND embed_assets ${TEVLORA_DIST_DIR} ${TEVLORA_ASSETS_SOURCE} tevlora::embedded_assets
          definition/embedded_assets.hpp
  DEPENDS embed_assets ${tevlora_dist_files}
  COMMENT "Embedding the start page from ${TEVLORA_DIST_DIR}"
  VERBATIM)
