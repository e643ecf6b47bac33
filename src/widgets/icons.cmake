# Built-in icons. The pictures are drawn by our own program into data/icons
# (run by hand when a picture changes; not part of the normal build).
set(TESSEL_ICON_DIR ${PROJECT_SOURCE_DIR}/data/icons)

add_executable(tessel_draw_icons EXCLUDE_FROM_ALL ${TESSEL_ICON_DIR}/DrawIcons.cpp)
target_link_libraries(tessel_draw_icons PRIVATE Qt6::Gui)
