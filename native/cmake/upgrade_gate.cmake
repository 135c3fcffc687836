# The compulsory upgrade: the gate's decision, the upgrade prompt with its installer hand-off,
# and their tests.
set(TEVLORA_UPGRADE_SOURCES
  src/updates/gate_decision.cpp
  src/updates/required_services.cpp
  src/updates/upgrade_message.cpp
  src/updates/upgrade_prompt.cpp
  src/updates/version_decision.cpp
)
target_sources(tevlora_updates PRIVATE ${TEVLORA_UPGRADE_SOURCES})

if(BUILD_TESTING)
  # The logic, and the gate's and the prompt's flow against the shell's display-less fake
  # backend.
  add_executable(tevlora_upgrade_tests
    src/updates/gate_decision_test.cpp
    src/updates/upgrade_message_test.cpp
    src/updates/upgrade_prompt_test.cpp
    src/updates/version_decision_test.cpp
    ${TEVLORA_UPGRADE_SOURCES}
    src/updates/main_window.cpp
  )
  target_include_directories(tevlora_upgrade_tests PRIVATE
    src ${CMAKE_CURRENT_BINARY_DIR}/generated ${PROJECT_SOURCE_DIR}/weft/tests)
  target_link_libraries(tevlora_upgrade_tests PRIVATE weft_core GTest::gtest_main)
  gtest_discover_tests(tevlora_upgrade_tests)
endif()
