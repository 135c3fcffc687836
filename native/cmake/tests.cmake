# The program's unit and integration tests. Each executable links the library it tests.
include(${CMAKE_CURRENT_LIST_DIR}/update_host_support.cmake)

# Start-up, the definition, the page permission set and the command handler.
add_executable(tevlora_tests
  tests/commands_test.cpp
  tests/definition/app_definition_test.cpp
  tests/definition/page_permissions_test.cpp
  tests/startup_test.cpp
)
target_link_libraries(tevlora_tests PRIVATE tevlora_lib GTest::gtest_main)
gtest_discover_tests(tevlora_tests TEST_PREFIX "tevlora.")

# The embedded start page against dist/.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
add_executable(tevlora_assets_tests tests/definition/embedded_assets_test.cpp)
target_compile_definitions(tevlora_assets_tests PRIVATE TEVLORA_DIST_DIR="${TEVLORA_DIST_DIR}")
target_link_libraries(tevlora_assets_tests PRIVATE tevlora_lib OpenSSL::Crypto GTest::gtest_main)
gtest_discover_tests(tevlora_assets_tests TEST_PREFIX "assets.")

# The gate's decision, the prompt's text and flow, against the shell's display-less fake
# backend.
add_executable(tevlora_upgrade_tests
  tests/updates/gate_test.cpp
  tests/updates/manifest_proxy_test.cpp
  tests/updates/upgrade_message_test.cpp
  tests/updates/upgrade_prompt_test.cpp
)
target_link_libraries(tevlora_upgrade_tests PRIVATE tevlora_updates weft_testing GTest::gtest_main)
gtest_discover_tests(tevlora_upgrade_tests TEST_PREFIX "gate.")

# The manifest retrieval: a fast decoder table, and the real client against the loopback HTTPS
# update host (tests/harness/update_host.py) with the test PKI of this build. The one test that
# waits out the full ten-second limit is labelled "slow".
add_executable(tevlora_updates_tests
  tests/updates/manifest_decoder_test.cpp
  tests/updates/manifest_test.cpp
)
target_link_libraries(tevlora_updates_tests PRIVATE
  tevlora_updates tevlora_update_host_process GTest::gtest_main)
gtest_discover_tests(tevlora_updates_tests
  TEST_PREFIX "manifest."
  TEST_FILTER "-*Slow*"
  PROPERTIES TIMEOUT 60)
gtest_discover_tests(tevlora_updates_tests
  TEST_PREFIX "manifest."
  TEST_FILTER "*Slow*"
  PROPERTIES LABELS slow TIMEOUT 60)

# The real manifest client against update hosts that misbehave (tests/harness/update_host.py
# and a listener that never answers the TLS hand-shake): each exchange ends within the time
# limit, and the client's peak memory stays bounded whatever the host sends.
add_executable(tevlora_hostile_host_tests tests/updates/hostile_host_test.cpp)
target_link_libraries(tevlora_hostile_host_tests PRIVATE
  tevlora_updates tevlora_update_host_process GTest::gtest_main)
gtest_discover_tests(tevlora_hostile_host_tests
  TEST_PREFIX "hostile_host."
  PROPERTIES TIMEOUT 120)

# What the executable loads at start: no libcurl, no libssl.
add_test(NAME tevlora.linked_libraries
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_linked_libraries.py
          $<TARGET_FILE:tevlora> $<TARGET_FILE:tevlora_manifest_transfer>)

include(${CMAKE_CURRENT_LIST_DIR}/icon_tests.cmake)
