# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The icon and version information every Microsoft Windows exe carries. The
# icon is drawn at build time from the same SVG the Linux desktop uses.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(IMAGEMAGICK_CONVERT convert REQUIRED)

set(_icon_svg ${PROJECT_SOURCE_DIR}/data/icons/org.example.Tarnovel.svg)
set(_icon_sizes 16 24 32 48 64 256)
set(_icon_pngs)
foreach(size IN LISTS _icon_sizes)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/icon/tarnovel-${size}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icon
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${PROJECT_BINARY_DIR}/icon/tarnovel-${size}.png ${_icon_svg}
    DEPENDS ${_icon_svg})
  list(APPEND _icon_pngs ${PROJECT_BINARY_DIR}/icon/tarnovel-${size}.png)
endforeach()
set(TARNOVEL_ICON ${PROJECT_BINARY_DIR}/icon/tarnovel.ico)
add_custom_command(OUTPUT ${TARNOVEL_ICON}
  COMMAND ${IMAGEMAGICK_CONVERT} ${_icon_pngs} ${TARNOVEL_ICON}
  DEPENDS ${_icon_pngs})
add_custom_target(windows_icon DEPENDS ${TARNOVEL_ICON})

# tarnovel_windows_resources(TARGET DESCRIPTION CHINESE_DESCRIPTION): icon,
# version in English and Simplified Chinese, and a manifest that asks for no
# elevation.
function(tarnovel_windows_resources target description chinese_description)
  set(TARNOVEL_RC_FILE_NAME "$<TARGET_FILE_NAME:${target}>")
  set(TARNOVEL_RC_DESCRIPTION "${description}")
  set(TARNOVEL_RC_DESCRIPTION_ZH "${chinese_description}")
  set(TARNOVEL_RC_NAME "${target}")
  string(REPLACE "." "," TARNOVEL_RC_VERSION_COMMAS "${PROJECT_VERSION}.0")
  set(TARNOVEL_RC_ICON "${TARNOVEL_ICON}")
  configure_file(${PROJECT_SOURCE_DIR}/data/windows/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}.rc PROPERTIES OBJECT_DEPENDS
    "${TARNOVEL_ICON};${PROJECT_SOURCE_DIR}/data/windows/tarnovel.manifest")
  add_dependencies(${target} windows_icon)
endfunction()
