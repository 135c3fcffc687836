# The compulsory upgrade end to end (the update check through the desktop's proxy included), and Weft's link-opening service against the real desktop.
tevlora_e2e_test(test_upgrade_gate)

# The update check through the desktop's proxy settings.
tevlora_e2e_test(test_desktop_proxy)

add_executable(weft_opener_probe programs/opener_probe.cpp)
target_link_libraries(weft_opener_probe PRIVATE weft)
tevlora_e2e_test(test_opener)
