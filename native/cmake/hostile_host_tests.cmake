# The real manifest client against update hosts that misbehave (tests/harness/update_host.py
# and a listener that never answers the TLS hand-shake): each exchange ends within the time
# limit, and the client's peak memory stays bounded whatever the host sends.
add_executable(tevlora_hostile_host_tests src/updates/hostile_host_test.cpp)
target_link_libraries(tevlora_hostile_host_tests PRIVATE
  tevlora_updates tevlora_update_host_process GTest::gtest_main)
gtest_discover_tests(tevlora_hostile_host_tests
  TEST_PREFIX "hostile_host."
  PROPERTIES TIMEOUT 120)
