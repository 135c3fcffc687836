# The default window icon: the first image of icons/icon.ico, decoded to RGBA when the program is
# built into the source of tevlora::window_icon_rgba, which tevlora_lib compiles.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(TEVLORA_ICON_TOOLS
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/png_rgba.py
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/icon_containers.py
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/generated_file.py
)
set(TEVLORA_WINDOW_ICON_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/window_icon_rgba.cpp)
add_custom_command(
  OUTPUT ${TEVLORA_WINDOW_ICON_SOURCE}
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/tools/embed_window_icon.py
          ${CMAKE_CURRENT_SOURCE_DIR}/icons/icon.ico ${TEVLORA_WINDOW_ICON_SOURCE}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/embed_window_icon.py ${TEVLORA_ICON_TOOLS}
          ${CMAKE_CURRENT_SOURCE_DIR}/icons/icon.ico
  COMMENT "Decoding the default window icon from icons/icon.ico"
  VERBATIM)
