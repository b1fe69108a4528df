# Writes OUTPUT: the page TEMPLATE with its placeholders replaced by the
# contents of STYLE, SCRIPT and MODULE (the Emscripten module, WebAssembly
# included), so that the page is one file that needs nothing else.
#   cmake -DTEMPLATE=... -DSTYLE=... -DSCRIPT=... -DMODULE=... -DOUTPUT=... -P inline_page.cmake
foreach(input TEMPLATE STYLE SCRIPT MODULE)
  if(NOT EXISTS "${${input}}")
    message(FATAL_ERROR "inline_page.cmake: ${input} file \"${${input}}\" does not exist")
  endif()
  file(READ "${${input}}" ${input}_TEXT)
endforeach()

# Inside a <script> element, "</script" would end the element early. The
# module's JavaScript and WebAssembly (base64) do not contain it; refuse a
# build that does rather than write a broken page.
foreach(input SCRIPT MODULE)
  string(TOLOWER "${${input}_TEXT}" lower)
  string(FIND "${lower}" "</script" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "inline_page.cmake: ${${input}} contains \"</script\"")
  endif()
endforeach()

set(page "${TEMPLATE_TEXT}")
foreach(placeholder STYLE SCRIPT MODULE)
  string(FIND "${page}" "@EXPLORER_${placeholder}@" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "inline_page.cmake: ${TEMPLATE} has no @EXPLORER_${placeholder}@")
  endif()
  string(REPLACE "@EXPLORER_${placeholder}@" "${${placeholder}_TEXT}" page "${page}")
endforeach()
file(WRITE "${OUTPUT}" "${page}")
