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
# A value of type string in a desktop entry: backslash, newline, tab and
# carriage return written as escapes.
function(desktop_string value out)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# One argument of Exec: in double quotes when it holds a reserved
# character (space, quotes, backslash, shell metacharacters), with ", `, $
# and \ escaped inside; % doubled, so that no field code is read into it;
# then escaped as a string, as every value is.
function(desktop_exec_argument value out)
  set(reserved " \t\n\"'\\><~|&;$*?#()`")
  set(quote FALSE)
  string(LENGTH "${reserved}" count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(SUBSTRING "${reserved}" ${i} 1 character)
    string(FIND "${value}" "${character}" at)
    if(at GREATER_EQUAL 0)
      set(quote TRUE)
    endif()
  endforeach()
  if(quote)
    string(REPLACE "\\" "\\\\" value "${value}")
    foreach(character "\"" "`" "$")
      string(REPLACE "${character}" "\\${character}" value "${value}")
    endforeach()
    set(value "\"${value}\"")
  endif()
  string(REPLACE "%" "%%" value "${value}")
  desktop_string("${value}" value)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

foreach(entry IN LISTS entries)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 PROGRAM)
  list(GET fields 1 NAME)
  list(GET fields 2 COMMENT)
  # TryExec is a path, a plain string; Exec a command line of one argument.
  desktop_string("${bindir}/${PROGRAM}" TRY_EXEC)
  desktop_exec_argument("${bindir}/${PROGRAM}" EXEC)
  # GLib (GNOME's menus, gio launch) looks for Exec's program before it
  # turns %% back into %, so it finds no launcher whose path holds a % and
  # drops the entry ("Unable to load application information"). Such a
  # launcher, a POSIX shell script, is handed to /bin/sh as its argument,
  # which is how the kernel would run it; the path stays one argument, never
  # read by a shell. Any other path is Exec's program itself.
  string(FIND "${bindir}/${PROGRAM}" "%" percent)
  if(percent GREATER_EQUAL 0)
    set(EXEC "/bin/sh ${EXEC}")
  endif()
  configure_file("${PRACTICE_DESKTOP_TEMPLATE}" "${PRACTICE_DESKTOP_STAGE}/${PROGRAM}.desktop"
                 @ONLY)
  file(INSTALL "${PRACTICE_DESKTOP_STAGE}/${PROGRAM}.desktop"
       DESTINATION "${datadir}/applications")
endforeach()
