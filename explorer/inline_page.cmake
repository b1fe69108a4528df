# Writes OUTPUT: the page TEMPLATE with its placeholders replaced by the
# contents of STYLE, of SCRIPTS (the page's scripts, separated by "|", joined
# in that order into the one function the template wraps around them) and of
# MODULE (the Emscripten module, WebAssembly included), so that the page is
# one file that needs nothing else.
#   cmake -DTEMPLATE=... -DSTYLE=... -DSCRIPTS=a.js|b.js -DMODULE=... -DOUTPUT=... -P inline_page.cmake
string(REPLACE "|" ";" script_files "${SCRIPTS}")
if(script_files STREQUAL "")
  message(FATAL_ERROR "inline_page.cmake: no SCRIPTS given")
endif()
foreach(input TEMPLATE STYLE MODULE)
  if(NOT EXISTS "${${input}}")
    message(FATAL_ERROR "inline_page.cmake: ${input} file \"${${input}}\" does not exist")
  endif()
  file(READ "${${input}}" ${input}_TEXT)
endforeach()

# Inside a <script> element, "</script" would end the element early. The
# module's JavaScript and WebAssembly (base64) do not contain it; refuse a
# build that does rather than write a broken page.
function(refuse_script_end file text)
  string(TOLOWER "${text}" lower)
  string(FIND "${lower}" "</script" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "inline_page.cmake: ${file} contains \"</script\"")
  endif()
endfunction()

set(SCRIPT_TEXT "")
foreach(file IN LISTS script_files)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "inline_page.cmake: script file \"${file}\" does not exist")
  endif()
  file(READ "${file}" text)
  refuse_script_end("${file}" "${text}")
  string(APPEND SCRIPT_TEXT "${text}")
endforeach()
refuse_script_end("${MODULE}" "${MODULE_TEXT}")

set(page "${TEMPLATE_TEXT}")
foreach(placeholder STYLE SCRIPT MODULE)
  string(FIND "${page}" "@EXPLORER_${placeholder}@" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "inline_page.cmake: ${TEMPLATE} has no @EXPLORER_${placeholder}@")
  endif()
  string(REPLACE "@EXPLORER_${placeholder}@" "${${placeholder}_TEXT}" page "${page}")
endforeach()
file(WRITE "${OUTPUT}" "${page}")
