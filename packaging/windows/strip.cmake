# Part of the install script (packaging/windows.cmake). strip writes the
# current time into the header of a Windows executable it strips, so that
# the installer and the zip, each installed and stripped on its own, would
# hold different bytes for one build. In a stripped install (cpack, or
# cmake --install --strip) each program is stripped again here with its
# link time as the time stamp: the same bytes in every package of a build.
#   PRACTICE_STRIP      the strip program
#   PRACTICE_PROGRAMS   the executables as linked, in the build folder
#   PRACTICE_INSTALLED  the folder they were installed to
if(NOT CMAKE_INSTALL_DO_STRIP)
  return()
endif()

# A little-endian 32-bit number at OFFSET of FILE, in decimal.
function(read_u32 file offset result)
  file(READ "${file}" bytes OFFSET ${offset} LIMIT 4 HEX)
  string(REGEX REPLACE "^(..)(..)(..)(..)$" "\\4\\3\\2\\1" bytes "${bytes}")
  math(EXPR value "0x${bytes}")
  set(${result} ${value} PARENT_SCOPE)
endfunction()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
endif()
foreach(program IN LISTS PRACTICE_PROGRAMS)
  # The PE header starts where the DOS header's e_lfanew says; its
  # TimeDateStamp is 8 bytes in.
  read_u32("${program}" 60 header)
  math(EXPR stamp_at "${header} + 8")
  read_u32("${program}" ${stamp_at} stamp)
  get_filename_component(name "${program}" NAME)
  set(ENV{SOURCE_DATE_EPOCH} ${stamp})
  execute_process(COMMAND "${PRACTICE_STRIP}" "$ENV{DESTDIR}${PRACTICE_INSTALLED}/${name}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot strip ${name}")
  endif()
endforeach()
if(DEFINED saved)
  set(ENV{SOURCE_DATE_EPOCH} "${saved}")
else()
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
