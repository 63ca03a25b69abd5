# The Windows programs' resources, install rules and packages (the windows
# preset, included from the top-level CMakeLists.txt).
#
# Resources (packaging/windows/practice.rc, practice_fixed.rc, compiled by
# windres): icon 1, made here from the icon's PNG pictures; the version
# information, from project(); the application manifest.
#
# cmake --install build-windows --prefix DIR puts, side by side:
#   practice.exe, practice_fixed.exe
#   pic/back.png, pic/select.png      read as ./pic/ from the working folder
# cpack --preset windows packs the same files as
#   build-windows/practice-<version>-win64.exe   an NSIS installer (x86-64)
#   build-windows/practice-<version>-win64.zip
# The installer puts them in Program Files\practice, with a Start-menu
# folder holding a shortcut to each program whose working folder is the
# install folder, and an uninstaller that takes everything away again
# (packaging/windows/NSIS.template.in). /S installs or uninstalls silently.
set(windows_packaging ${PROJECT_SOURCE_DIR}/packaging/windows)
set(windows_generated ${PROJECT_BINARY_DIR}/generated/windows)
set(programs practice practice_fixed)

# --- Resources -------------------------------------------------------------

# The icon: one entry a size, each the PNG picture as it is.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(icon_pictures)
foreach(size 16 32 48 64 128 256)
  set(picture ${PROJECT_SOURCE_DIR}/packaging/icons/hicolor/${size}x${size}/apps/practice.png)
  if(EXISTS ${picture})
    list(APPEND icon_pictures ${picture})
  endif()
endforeach()
add_custom_command(OUTPUT ${windows_generated}/practice.ico
  COMMAND ${CMAKE_COMMAND} -E make_directory ${windows_generated}
  COMMAND Python3::Interpreter ${windows_packaging}/make_ico.py
          ${windows_generated}/practice.ico ${icon_pictures}
  DEPENDS ${windows_packaging}/make_ico.py ${icon_pictures}
  COMMENT "Making practice.ico" VERBATIM)
# One target makes the icon for both programs, so that a parallel build
# does not run the command twice at once.
add_custom_target(practice_icon DEPENDS ${windows_generated}/practice.ico)

# The version numbers for VERSIONINFO, each part a number.
foreach(part MAJOR MINOR PATCH)
  set(PRACTICE_VERSION_${part} ${PROJECT_VERSION_${part}})
  if(PRACTICE_VERSION_${part} STREQUAL "")
    set(PRACTICE_VERSION_${part} 0)
  endif()
endforeach()
configure_file(${windows_packaging}/version.h.in ${windows_generated}/version.h @ONLY)

# windres looks for the icon, the manifest and the included files in these
# folders; it does not see that the resources need the icon and the
# manifest, so the objects are told.
set_source_files_properties(${windows_packaging}/practice.rc ${windows_packaging}/practice_fixed.rc
  PROPERTIES
    INCLUDE_DIRECTORIES "${windows_generated};${windows_packaging}"
    OBJECT_DEPENDS "${windows_generated}/practice.ico;${windows_generated}/version.h;${windows_packaging}/practice.manifest;${windows_packaging}/program.rc")
foreach(program IN LISTS programs)
  add_dependencies(${program} practice_icon)
endforeach()

# --- Install rules ---------------------------------------------------------

install(TARGETS ${programs} RUNTIME DESTINATION .)
if(CMAKE_STRIP)
  set(built)
  foreach(program IN LISTS programs)
    list(APPEND built "$<TARGET_FILE:${program}>")
  endforeach()
  install(CODE "
    set(PRACTICE_STRIP \"${CMAKE_STRIP}\")
    set(PRACTICE_PROGRAMS \"${built}\")
    set(PRACTICE_INSTALLED \"\${CMAKE_INSTALL_PREFIX}\")")
  install(SCRIPT ${windows_packaging}/strip.cmake)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/pic/back.png ${PROJECT_SOURCE_DIR}/pic/select.png
        DESTINATION pic)

# --- Packages: cpack --preset windows (NSIS and ZIP) -----------------------

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME practice)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the practice authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-entry choice panel over a dusk landscape")
# Values reach the installer's script as written here, backslashes and all.
set(CPACK_VERBATIM_VARIABLES ON)
# practice-<version>-win64.exe / .zip: CPack names the system win64 for a
# 64-bit build.
set(CPACK_PACKAGE_INSTALL_DIRECTORY practice)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY practice)
set(CPACK_STRIP_FILES ON)

# The installer's script is the project's own template, beside this file's
# resources: an x86-64 installer (Debian's NSIS makes 32-bit ones unless
# told), a fixed Start-menu folder, an uninstaller that leaves nothing.
set(CPACK_MODULE_PATH ${windows_packaging})
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME practice)
set(CPACK_NSIS_PACKAGE_NAME practice)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
set(CPACK_NSIS_MUI_ICON ${windows_generated}/practice.ico)
set(CPACK_NSIS_MUI_UNIICON ${windows_generated}/practice.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME practice.exe)
# One Start-menu shortcut a program, with its description; the template's
# macros make and remove them.
set(CPACK_NSIS_CREATE_ICONS_EXTRA "")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "")
foreach(entry "practice|two-entry choice panel" "practice_fixed|fixed two-entry choice panel")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 program)
  list(GET entry 1 description)
  string(APPEND CPACK_NSIS_CREATE_ICONS_EXTRA
         "  !insertmacro ProgramShortcut \"${program}\" \"${description}\"\n")
  string(APPEND CPACK_NSIS_DELETE_ICONS_EXTRA "  !insertmacro RemoveProgramShortcut \"${program}\"\n")
endforeach()

include(CPack)
