# The command bridge end to end: the real start-up with the bridge probe pages on the private
# origin (embedded the same way as the start page) and a test URL handler.
set(bridge_pages_dir ${CMAKE_CURRENT_SOURCE_DIR}/pages/bridge)
file(GLOB bridge_pages CONFIGURE_DEPENDS ${bridge_pages_dir}/*)
set(bridge_pages_source ${CMAKE_CURRENT_BINARY_DIR}/generated/bridge_pages.cpp)
add_custom_command(
  OUTPUT ${bridge_pages_source}
  COMMAND embed_assets ${bridge_pages_dir} ${bridge_pages_source} bridge_test::pages
          bridge_pages.hpp
  DEPENDS embed_assets ${bridge_pages}
  COMMENT "Embedding the bridge probe pages"
  VERBATIM)
add_executable(tevlora_bridge_pages programs/bridge_pages.cpp ${bridge_pages_source})
target_include_directories(tevlora_bridge_pages PRIVATE programs)
target_link_libraries(tevlora_bridge_pages PRIVATE tevlora_lib)
tevlora_e2e_test(test_page_bridge)
# The trust boundary: calls credited to the document that made them, with a partner origin
# granted by the test program only.
tevlora_e2e_test(test_bridge_trust)
tevlora_e2e_test(test_menus)
# Window events: a local page in "main" hears its window; the administration site hears nothing.
tevlora_e2e_test(test_window_events)

# The page scripts of weft/js against stand-ins of a page's window (Node's test runner).
find_program(NODE_EXECUTABLE node REQUIRED)
add_test(NAME js.page_scripts
  COMMAND ${NODE_EXECUTABLE} --test ${CMAKE_CURRENT_SOURCE_DIR}/js/page_scripts.test.mjs)
set_tests_properties(js.page_scripts PROPERTIES LABELS js TIMEOUT 60)

# Tray icons made by a local page, seen through a stand-in StatusNotifierWatcher.
tevlora_e2e_test(test_tray_icons)
