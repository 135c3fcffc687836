# Tests of the update manifest retrieval: a fast decoder table, and the real client against the
# loopback HTTPS update host (tests/harness/update_host.py) with the test PKI of this build.
include(${CMAKE_CURRENT_LIST_DIR}/update_host_support.cmake)

add_executable(tevlora_updates_tests
  src/updates/manifest_decoder_test.cpp
  src/updates/manifest_test.cpp
)
target_link_libraries(tevlora_updates_tests PRIVATE
  tevlora_updates tevlora_update_host_process GTest::gtest_main)
# The one test that waits out the full ten-second limit is labelled "slow".
gtest_discover_tests(tevlora_updates_tests
  TEST_PREFIX "manifest."
  TEST_FILTER "-*Slow*"
  PROPERTIES TIMEOUT 60)
gtest_discover_tests(tevlora_updates_tests
  TEST_PREFIX "manifest."
  TEST_FILTER "*Slow*"
  PROPERTIES LABELS slow TIMEOUT 60)
