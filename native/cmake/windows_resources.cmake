# The Windows executable resources (version block, icon group, manifest), generated from the
# application definition and compiled into <build>/native/windows/tevlora.res with MinGW-w64's
# windres. The script needs no #include, so the host's C preprocessor serves windres.
option(TEVLORA_WINDOWS_RESOURCES "Compile the Windows executable resources with windres" ON)
if(TEVLORA_WINDOWS_RESOURCES)
  find_program(TEVLORA_WINDRES x86_64-w64-mingw32-windres REQUIRED)
  find_program(TEVLORA_CPP cpp REQUIRED)

  set(resources_dir ${CMAKE_CURRENT_BINARY_DIR}/windows)
  set(TEVLORA_DEFINITION_FACTS ${resources_dir}/definition_facts.json)
  set(TEVLORA_RESOURCE_SCRIPT ${resources_dir}/tevlora.rc)
  set(TEVLORA_RESOURCES ${resources_dir}/tevlora.res)
  set(TEVLORA_MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/windows/app.manifest)

  add_custom_command(
    OUTPUT ${TEVLORA_DEFINITION_FACTS}
    COMMAND tevlora_definition_facts ${TEVLORA_DEFINITION_FACTS}
    DEPENDS tevlora_definition_facts
    COMMENT "Reading the application definition"
    VERBATIM)
  add_custom_command(
    OUTPUT ${TEVLORA_RESOURCE_SCRIPT}
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/tools/write_resource_script.py
            ${TEVLORA_DEFINITION_FACTS} ${CMAKE_CURRENT_SOURCE_DIR} ${TEVLORA_MANIFEST}
            ${TEVLORA_RESOURCE_SCRIPT}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/write_resource_script.py
            ${CMAKE_CURRENT_SOURCE_DIR}/tools/generated_file.py ${TEVLORA_DEFINITION_FACTS}
    COMMENT "Writing the Windows resource script"
    VERBATIM)
  add_custom_command(
    OUTPUT ${TEVLORA_RESOURCES}
    COMMAND ${TEVLORA_WINDRES} --preprocessor=${TEVLORA_CPP} --preprocessor-arg=-P
            --input ${TEVLORA_RESOURCE_SCRIPT} --output-format res --output ${TEVLORA_RESOURCES}
    DEPENDS ${TEVLORA_RESOURCE_SCRIPT} ${CMAKE_CURRENT_SOURCE_DIR}/icons/icon.ico
            ${TEVLORA_MANIFEST}
    COMMENT "Compiling the Windows executable resources"
    VERBATIM)
  add_custom_target(tevlora_windows_resources ALL DEPENDS ${TEVLORA_RESOURCES})
endif()
