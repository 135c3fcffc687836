# The compulsory upgrade end to end, and Weft's link-opening service against the real desktop.
tevlora_e2e_test(test_upgrade_gate)

add_executable(weft_opener_probe programs/opener_probe.cpp)
target_link_libraries(weft_opener_probe PRIVATE weft)
tevlora_e2e_test(test_opener)
