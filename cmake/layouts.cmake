# The shipped layouts. CustPanel.txt is written by hand; CustPanel-pg.txt, the same panel for
# PostgreSQL (which reports unquoted names in lower case), is made from it here, so that the two
# cannot drift apart. It goes into bin/ModifyForm beside the copied source files, and the install
# puts it beside them (cmake/install.cmake).
set(custmaint_made_layouts_dir ${CMAKE_BINARY_DIR}/layouts)
set(custmaint_made_layouts ${custmaint_made_layouts_dir}/CustPanel-pg.txt)
add_custom_command(OUTPUT ${custmaint_made_layouts_dir}/CustPanel-pg.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${custmaint_made_layouts_dir}
  COMMAND ${PROJECT_SOURCE_DIR}/cmake/fold-field-names.sh ${PROJECT_SOURCE_DIR}/ModifyForm/CustPanel.txt
          ${custmaint_made_layouts_dir}/CustPanel-pg.txt $<TARGET_FILE:layout_kinds>
  DEPENDS ${PROJECT_SOURCE_DIR}/ModifyForm/CustPanel.txt ${PROJECT_SOURCE_DIR}/cmake/fold-field-names.sh layout_kinds
  COMMENT "Making CustPanel-pg.txt from CustPanel.txt"
  VERBATIM)
add_custom_target(custmaint_layouts ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ModifyForm
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${custmaint_made_layouts} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ModifyForm/
  DEPENDS ${custmaint_made_layouts}
  VERBATIM)
add_dependencies(custmaint custmaint_layouts)
