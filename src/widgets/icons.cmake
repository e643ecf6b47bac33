# Built-in icons. The pictures are drawn by our own program into data/icons
# (run by hand when a picture changes; not part of the normal build):
#   cmake --build <dir> --target tessel_draw_icons
#   QT_QPA_PLATFORM=offscreen <dir>/src/widgets/tessel_draw_icons data/icons
# At build time the icon library's builder mode turns them into the table
# source IconLibraryMemoryData.inc, compiled into tessel_widgets.
set(TESSEL_ICON_DIR ${PROJECT_SOURCE_DIR}/data/icons)

add_executable(tessel_draw_icons EXCLUDE_FROM_ALL ${TESSEL_ICON_DIR}/DrawIcons.cpp)
target_link_libraries(tessel_draw_icons PRIVATE Qt6::Gui)

add_executable(tessel_make_icon_table
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/MakeIconTable.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/IconLibrary.cpp)
target_include_directories(tessel_make_icon_table PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tessel_make_icon_table PRIVATE tessel_image Qt6::Gui)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TESSEL_ICON_DIR}/icons.list)
file(STRINGS ${TESSEL_ICON_DIR}/icons.list TESSEL_ICON_NAMES)
list(TRANSFORM TESSEL_ICON_NAMES PREPEND ${TESSEL_ICON_DIR}/ OUTPUT_VARIABLE TESSEL_ICON_FILES)
list(TRANSFORM TESSEL_ICON_FILES APPEND .png)

set(TESSEL_ICON_TABLE ${CMAKE_CURRENT_BINARY_DIR}/IconLibraryMemoryData.inc)
add_custom_command(OUTPUT ${TESSEL_ICON_TABLE}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:tessel_make_icon_table> ${TESSEL_ICON_DIR} ${TESSEL_ICON_DIR}/icons.list ${TESSEL_ICON_TABLE}
  DEPENDS tessel_make_icon_table ${TESSEL_ICON_DIR}/icons.list ${TESSEL_ICON_FILES}
  COMMENT "Building the icon table from data/icons"
  VERBATIM)
target_sources(tessel_widgets PRIVATE ${TESSEL_ICON_TABLE})
target_include_directories(tessel_widgets PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/IconLibraryMemoryData.cpp
  PROPERTIES OBJECT_DEPENDS ${TESSEL_ICON_TABLE})
