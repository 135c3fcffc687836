# Tests of the icons, the compiled-in window icon, the Windows resources and the desktop files.
# Those that decode with GdkPixbuf need a Python that has PyGObject (Debian's python3-gi).
set(TEVLORA_GI_PYTHON "" CACHE FILEPATH "Python interpreter with PyGObject (python3-gi)")
if(NOT TEVLORA_GI_PYTHON)
  foreach(candidate IN ITEMS ${Python3_EXECUTABLE} /usr/bin/python3)
    execute_process(COMMAND ${candidate} -c "import gi; gi.require_version('GdkPixbuf', '2.0')"
                    RESULT_VARIABLE gi_missing OUTPUT_QUIET ERROR_QUIET)
    if(gi_missing EQUAL 0)
      set(TEVLORA_GI_PYTHON ${candidate} CACHE FILEPATH "" FORCE)
      break()
    endif()
  endforeach()
  if(NOT TEVLORA_GI_PYTHON)
    message(FATAL_ERROR "No Python with PyGObject found; install python3-gi")
  endif()
endif()

set(tests_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)
add_test(NAME icons.files
  COMMAND ${TEVLORA_GI_PYTHON} ${tests_dir}/test_icon_files.py ${CMAKE_CURRENT_SOURCE_DIR}/icons)
add_test(NAME icons.png_codec COMMAND ${TEVLORA_GI_PYTHON} ${tests_dir}/test_png_codec.py)
add_test(NAME icons.window_icon
  COMMAND ${TEVLORA_GI_PYTHON} ${tests_dir}/test_window_icon.py
          $<TARGET_FILE:tevlora_definition_facts> ${CMAKE_CURRENT_SOURCE_DIR}/icons/icon.ico)
add_test(NAME icons.desktop_files
  COMMAND ${Python3_EXECUTABLE} ${tests_dir}/test_desktop_files.py ${CMAKE_BINARY_DIR}
          $<TARGET_FILE:tevlora_definition_facts>)
if(TEVLORA_WINDOWS_RESOURCES)
  add_test(NAME icons.windows_resources
    COMMAND ${Python3_EXECUTABLE} ${tests_dir}/test_resources.py ${TEVLORA_RESOURCES}
            ${CMAKE_CURRENT_SOURCE_DIR}/icons/icon.ico ${TEVLORA_WINDRES} ${TEVLORA_CPP})
  set_tests_properties(icons.windows_resources PROPERTIES LABELS icons TIMEOUT 120)
endif()
set_tests_properties(icons.files icons.png_codec icons.window_icon icons.desktop_files
  PROPERTIES LABELS icons TIMEOUT 120)
