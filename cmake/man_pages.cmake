# Man pages for the installed programs.
#
# A native build makes each page from the program's own --help and --version
# with help2man (when it is installed), as build/man/PROGRAM.1.gz, naming the
# package and its version in the page's header; its date
# comes from SOURCE_DATE_EPOCH when that is set, so a package build gives the
# same bytes every time. A cross build cannot run what it builds: it installs
# the pages of a native build of the same tree, from the folder named by
# BOARD_TOOLS_HOST_MAN_DIR (scripts/package.sh sets it), or none.
# Sanitizer and fuzz builds make none: they are not installed.
find_program(BOARD_TOOLS_HELP2MAN help2man)
set(BOARD_TOOLS_HOST_MAN_DIR "" CACHE PATH "man/ folder of a native build, for the pages of a cross build")
set(BOARD_TOOLS_MAN_DIR ${PROJECT_BINARY_DIR}/man)

set(board_tools_make_man_pages OFF)
if(NOT CMAKE_CROSSCOMPILING AND NOT BOARD_TOOLS_SANITIZE AND NOT BOARD_TOOLS_FUZZ)
  if(BOARD_TOOLS_HELP2MAN)
    set(board_tools_make_man_pages ON)
  else()
    message(STATUS "help2man not found: no man pages")
  endif()
endif()

# The pages depend on SOURCE_DATE_EPOCH, which reaches them through the
# environment: this file changes when it does, and remakes them.
file(MAKE_DIRECTORY ${BOARD_TOOLS_MAN_DIR})
set(BOARD_TOOLS_MAN_DATE_STAMP ${BOARD_TOOLS_MAN_DIR}/source-date-epoch)
file(CONFIGURE OUTPUT ${BOARD_TOOLS_MAN_DATE_STAMP} CONTENT "$ENV{SOURCE_DATE_EPOCH}\n")

# board_tools_man_page(TARGET NAME_LINE COMPONENT...): the page of program
# TARGET, whose NAME section says NAME_LINE, installed into share/man/man1
# with each COMPONENT of the program (board only when asked for, as the
# program itself).
function(board_tools_man_page target name_line)
  if(board_tools_make_man_pages)
    set(page ${BOARD_TOOLS_MAN_DIR}/${target}.1.gz)
    # help2man runs the program through cmake/help_for_man.sh, under the
    # program's own name, so that every usage line of --help reaches SYNOPSIS.
    set(shown ${BOARD_TOOLS_MAN_DIR}/help/${target})
    file(GENERATE OUTPUT ${shown}
         CONTENT "#!/bin/sh\nexec /bin/sh \"${PROJECT_SOURCE_DIR}/cmake/help_for_man.sh\" \"$<TARGET_FILE:${target}>\" \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    add_custom_command(
      OUTPUT ${page}
      COMMAND ${BOARD_TOOLS_HELP2MAN} --no-info --section=1 --name=${name_line}
              "--source=${BOARD_TOOLS_PACKAGE} ${PROJECT_VERSION}"
              --output=${BOARD_TOOLS_MAN_DIR}/${target}.1 ${shown}
      COMMAND gzip -9nf ${BOARD_TOOLS_MAN_DIR}/${target}.1
      DEPENDS ${target} ${BOARD_TOOLS_MAN_DATE_STAMP} ${PROJECT_SOURCE_DIR}/cmake/help_for_man.sh
      COMMENT "Man page of ${target} (help2man)"
      VERBATIM)
    add_custom_target(${target}_man_page ALL DEPENDS ${page})
  elseif(CMAKE_CROSSCOMPILING AND BOARD_TOOLS_HOST_MAN_DIR AND NOT WIN32)
    set(page ${BOARD_TOOLS_HOST_MAN_DIR}/${target}.1.gz)
  else()
    return()
  endif()
  foreach(component IN LISTS ARGN)
    set(only_when_asked)
    if(component STREQUAL "board")
      set(only_when_asked EXCLUDE_FROM_ALL)
    endif()
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component} ${only_when_asked})
  endforeach()
endfunction()
