# The default window icon: the first image of icons/icon.ico, decoded to RGBA when the program is
# built and compiled into tevlora_lib as tevlora::window_icon_rgba.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(TEVLORA_ICON_TOOLS
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/png_rgba.py
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/icon_containers.py
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/generated_file.py
)
set(window_icon_source ${CMAKE_CURRENT_BINARY_DIR}/generated/window_icon_rgba.cpp)
add_custom_command(
  OUTPUT ${window_icon_source}
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/tools/embed_window_icon.py
          ${CMAKE_CURRENT_SOURCE_DIR}/icons/icon.ico ${window_icon_source}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/embed_window_icon.py ${TEVLORA_ICON_TOOLS}
          ${CMAKE_CURRENT_SOURCE_DIR}/icons/icon.ico
  COMMENT "Decoding the default window icon from icons/icon.ico"
  VERBATIM)
target_sources(tevlora_lib PRIVATE ${window_icon_source})

# Prints what the build steps and tests take from the definition (identity, icons, pixels).
add_executable(tevlora_definition_facts tools/definition_facts.cpp)
target_link_libraries(tevlora_definition_facts PRIVATE tevlora_lib)
