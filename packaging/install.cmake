# Install rules (cmake --install <build> --prefix <prefix>) and the Debian
# package (cpack -G DEB). Under the prefix:
#   bin/practice, bin/practice_fixed          launchers: enter the data folder, start the program
#   libexec/practice/practice, .../practice_fixed   the executables
#   share/practice/pic/back.png, select.png   the pictures, read as ./pic/
#   share/applications/practice.desktop, practice_fixed.desktop
#   share/icons/hicolor/NxN/apps/practice.png
#   share/man/man6/practice.6.gz, practice_fixed.6.gz
#   share/doc/practice/copyright
# and, with PRACTICE_DEB_FILES (the package preset), the package's changelog.
# The package preset puts the launchers in games/ rather than bin/, as Debian
# wants for games (/usr/games).
include(GNUInstallDirs)

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(stage ${PROJECT_BINARY_DIR}/packaging)
set(programs practice practice_fixed)
set(exe_dir ${CMAKE_INSTALL_LIBEXECDIR}/practice)
set(data_dir ${CMAKE_INSTALL_DATADIR}/practice)

install(TARGETS ${programs} RUNTIME DESTINATION ${exe_dir})
# A stripped install (cpack, cmake --install --strip) also drops the compiler's
# version notes, as Debian's own strip step does.
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program ${programs})
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${exe_dir}/\${program}\")
      endforeach()
    endif()")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/pic/back.png ${PROJECT_SOURCE_DIR}/pic/select.png
        DESTINATION ${data_dir}/pic)

# Launchers. They find the data folder and the executable relative to their
# own folder, so that the installed tree works under any prefix; a folder
# set as an absolute path is used as it is.
function(path_from_bindir dir result)
  if(IS_ABSOLUTE "${dir}")
    set(${result} "${dir}" PARENT_SCOPE)
  elseif(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
    set(${result} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  else()
    file(RELATIVE_PATH relative "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${dir}")
    set(${result} "${relative}" PARENT_SCOPE)
  endif()
endfunction()
path_from_bindir(${data_dir} TO_DATA)
foreach(PROGRAM IN LISTS programs)
  path_from_bindir(${exe_dir}/${PROGRAM} TO_EXE)
  configure_file(${packaging}/launcher.in ${stage}/bin/${PROGRAM} @ONLY)
  install(PROGRAMS ${stage}/bin/${PROGRAM} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# Desktop entries, written at install time (their Exec is an absolute path
# under the prefix installed to).
install(CODE "
  set(PRACTICE_DESKTOP_TEMPLATE \"${packaging}/practice.desktop.in\")
  set(PRACTICE_DESKTOP_STAGE \"${stage}/applications\")
  set(PRACTICE_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(PRACTICE_DATADIR \"${CMAKE_INSTALL_DATADIR}\")")
install(SCRIPT ${packaging}/desktop-entries.cmake)

# The icon at each size, made by tools/make_pictures.py.
install(DIRECTORY ${packaging}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# Manual pages, compressed as Debian wants them (-n: no name or time stamp).
set(man_pages)
foreach(PROGRAM IN LISTS programs)
  set(page ${stage}/man/${PROGRAM}.6.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/man
    COMMAND gzip -9n -c ${packaging}/${PROGRAM}.6 > ${page}
    DEPENDS ${packaging}/${PROGRAM}.6 VERBATIM)
  list(APPEND man_pages ${page})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

install(FILES ${packaging}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Files only a Debian package has. lintian --pedantic finds nothing to say
# about the package (tools/package-test.sh runs it), so it has no overrides.
option(PRACTICE_DEB_FILES "Install the changelog a Debian package has" OFF)
if(PRACTICE_DEB_FILES)
  add_custom_command(OUTPUT ${stage}/changelog.gz
    COMMAND gzip -9n -c ${packaging}/changelog > ${stage}/changelog.gz
    DEPENDS ${packaging}/changelog VERBATIM)
  add_custom_target(debian_changelog ALL DEPENDS ${stage}/changelog.gz)
  install(FILES ${stage}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The Debian package: cpack -G DEB (or cpack --preset package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME practice)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-entry choice panel over a dusk landscape")
set(CPACK_PACKAGE_DESCRIPTION
    "Two small desktop programs that draw a game's two-entry choice panel over a
background picture. practice shows the panel on F1 or F2 and highlights the
entry under the pointer; practice_fixed shows a fixed panel.")
set(PRACTICE_MAINTAINER "practice maintainers <maintainers@users.noreply.c-seed-d8c66822.example>"
    CACHE STRING "Maintainer of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PRACTICE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Shared libraries from dpkg-shlibdeps; the font is loaded at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-ipafont-gothic)
# libdecor is loaded at run time, only on a Wayland compositor that draws no
# window frames (GNOME), where its plugin draws the title bar: recommended,
# since elsewhere the programs never load it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libdecor-0-plugin-1-cairo)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
