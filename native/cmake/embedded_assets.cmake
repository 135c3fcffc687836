# The local start page's build output, "../dist" beside this folder, compressed into the
# program's asset table when the program is built.
cmake_path(ABSOLUTE_PATH CMAKE_CURRENT_SOURCE_DIR OUTPUT_VARIABLE TEVLORA_DIST_DIR)
cmake_path(APPEND TEVLORA_DIST_DIR .. dist)
cmake_path(NORMAL_PATH TEVLORA_DIST_DIR)
file(GLOB_RECURSE tevlora_dist_files CONFIGURE_DEPENDS ${TEVLORA_DIST_DIR}/*)

set(tevlora_assets_source ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_assets.cpp)
add_custom_command(
  OUTPUT ${tevlora_assets_source}
  COMMAND embed_assets ${TEVLORA_DIST_DIR} ${tevlora_assets_source} tevlora::embedded_assets
          definition/embedded_assets.hpp
  DEPENDS embed_assets ${tevlora_dist_files}
  COMMENT "Embedding the start page from ${TEVLORA_DIST_DIR}"
  VERBATIM)
target_sources(tevlora_lib PRIVATE ${tevlora_assets_source})

if(BUILD_TESTING)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  add_executable(tevlora_assets_tests src/definition/embedded_assets_test.cpp)
  target_compile_definitions(tevlora_assets_tests PRIVATE TEVLORA_DIST_DIR="${TEVLORA_DIST_DIR}")
  target_link_libraries(tevlora_assets_tests PRIVATE tevlora_lib OpenSSL::Crypto GTest::gtest_main)
  gtest_discover_tests(tevlora_assets_tests)
endif()
