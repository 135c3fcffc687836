# The page permission set, resolved when the program is built from the capability declarations
# in capabilities/ against Weft's catalogue. The program never reads the declarations at run
# time: the set is compiled in as the source that the resolver writes.
file(GLOB TEVLORA_CAPABILITIES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/capabilities/*.json)
set(TEVLORA_PAGE_PERMISSIONS_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/page_permissions.cpp)
add_custom_command(
  OUTPUT ${TEVLORA_PAGE_PERMISSIONS_SOURCE}
  COMMAND resolve_capabilities ${TEVLORA_PAGE_PERMISSIONS_SOURCE} tevlora::page_permission_set
          ${TEVLORA_CAPABILITIES}
  DEPENDS resolve_capabilities ${TEVLORA_CAPABILITIES}
  COMMENT "Resolving the page permission set"
  VERBATIM)
