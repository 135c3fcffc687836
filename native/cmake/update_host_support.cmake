# What tests and benchmarks need to reach a loopback update host: the test PKI of this build
# and the C++ side of tests/harness/update_host.py.
include_guard(GLOBAL)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The interpreter itself rather than a launcher script in front of it (such as a version
# manager's shim), which would add seconds to every start of the host.
execute_process(
  COMMAND ${Python3_EXECUTABLE} -c "import sys; print(sys.executable)"
  OUTPUT_VARIABLE TEVLORA_TEST_PYTHON OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

set(TEVLORA_TEST_PKI_DIR ${CMAKE_BINARY_DIR}/pki)
set(TEVLORA_TEST_HARNESS_DIR ${PROJECT_SOURCE_DIR}/tests/harness)

# The test CA, the localhost certificate, and the two certificates of the negative TLS tests.
# Idempotent: pki.py only makes what is missing.
add_custom_target(tevlora_test_pki
  COMMAND ${TEVLORA_TEST_PYTHON} ${TEVLORA_TEST_HARNESS_DIR}/pki.py all ${TEVLORA_TEST_PKI_DIR}
  > ${CMAKE_BINARY_DIR}/test_pki.json
  COMMENT "Test PKI in ${TEVLORA_TEST_PKI_DIR}"
  VERBATIM)

# Starts the loopback update host as a child process and sets its answers.
add_library(tevlora_update_host_process STATIC ${TEVLORA_TEST_HARNESS_DIR}/update_host_process.cpp)
target_link_libraries(tevlora_update_host_process PUBLIC nlohmann_json::nlohmann_json)
target_include_directories(tevlora_update_host_process PUBLIC ${TEVLORA_TEST_HARNESS_DIR})
target_compile_definitions(tevlora_update_host_process PRIVATE
  TEVLORA_TEST_PKI_DIR="${TEVLORA_TEST_PKI_DIR}"
  TEVLORA_TEST_PYTHON="${TEVLORA_TEST_PYTHON}"
  TEVLORA_TEST_HARNESS_DIR="${TEVLORA_TEST_HARNESS_DIR}")
add_dependencies(tevlora_update_host_process tevlora_test_pki)
