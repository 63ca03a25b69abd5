# Install step: writes and installs a desktop entry for each program. Run at
# install time, so that Exec names the launcher under the prefix actually
# installed to (cmake --install --prefix ...). Set by install.cmake:
# PRACTICE_DESKTOP_TEMPLATE, PRACTICE_DESKTOP_STAGE, PRACTICE_BINDIR and
# PRACTICE_DATADIR (GNUInstallDirs' BINDIR and DATADIR).

# program | menu name | comment
set(entries
  "practice|Practice|Choose one of two entries on a choice panel over a dusk landscape"
  "practice_fixed|Practice (fixed panel)|A fixed choice panel over a dusk landscape")

foreach(dir bindir datadir)
  string(TOUPPER "${dir}" upper)
  set(${dir} "${PRACTICE_${upper}}")
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()
foreach(entry IN LISTS entries)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 PROGRAM)
  list(GET fields 1 NAME)
  list(GET fields 2 COMMENT)
  # TryExec is a plain path; Exec is quoted when the path holds a space.
  set(TRY_EXEC "${bindir}/${PROGRAM}")
  set(EXEC "${TRY_EXEC}")
  if(EXEC MATCHES " ")
    set(EXEC "\"${EXEC}\"")
  endif()
  configure_file("${PRACTICE_DESKTOP_TEMPLATE}" "${PRACTICE_DESKTOP_STAGE}/${PROGRAM}.desktop"
                 @ONLY)
  file(INSTALL "${PRACTICE_DESKTOP_STAGE}/${PROGRAM}.desktop"
       DESTINATION "${datadir}/applications")
endforeach()
