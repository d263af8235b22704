# Makes the one self-contained page: the style, the core's module (its
# WebAssembly inside), the worker and the page's script, all in the HTML.
# The page's policy allows its one script by the script's SHA-256, and no
# other inline script.
# What the page carries of others (LIBRARY: fflate's browser build) stands
# in a script of its own, allowed by its own hash.
#   cmake -DTEMPLATE=... -DSTYLE=... -DMODULE=... -DWORKER=... -DAPP=... -DLIBRARY=... -DVERSION=... -DOUTPUT=... -P assemble.cmake
cmake_minimum_required(VERSION 3.20)

# Base64 of the bytes that `hex` spells, as a policy's hash source wants it.
function(hex_to_base64 hex out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" length)
  set(result "")
  set(at 0)
  while(at LESS length)
    # Three bytes (six hex digits) make four characters; the last group may
    # be short and is padded with '='.
    string(SUBSTRING "${hex}" ${at} 6 group)
    string(LENGTH "${group}" digits)
    set(padded "${group}000000")
    string(SUBSTRING "${padded}" 0 6 padded)
    math(EXPR value "0x${padded}")
    foreach(shift 18 12 6 0)
      math(EXPR index "(${value} >> ${shift}) & 63")
      string(SUBSTRING "${alphabet}" ${index} 1 char)
      string(APPEND result "${char}")
    endforeach()
    if(digits EQUAL 2)
      string(REGEX REPLACE "..$" "==" result "${result}")
    elseif(digits EQUAL 4)
      string(REGEX REPLACE ".$" "=" result "${result}")
    endif()
    math(EXPR at "${at} + 6")
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

file(READ ${TEMPLATE} page)
file(READ ${STYLE} style)
file(READ ${MODULE} module)
file(READ ${WORKER} worker)
file(READ ${APP} app)
file(READ ${LIBRARY} library)
foreach(part module worker app library)
  string(FIND "${${part}}" "</script" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "${part} holds </script and cannot stand inside the page")
  endif()
endforeach()
string(REPLACE "%VERSION%" "${VERSION}" page "${page}")
string(REPLACE "/*STYLE*/" "${style}" page "${page}")
string(REPLACE "/*WORKER*/" "${module}\n${worker}" page "${page}")
# Each script element's whole text, as the browser hashes it.
set(hashes "")
foreach(part library app)
  string(TOUPPER ${part} marker)
  set(script "\n${${part}}\n")
  string(SHA256 digest "${script}")
  hex_to_base64(${digest} digest)
  string(REPLACE "<script>\n/*${marker}*/\n</script>" "<script>${script}</script>" page "${page}")
  string(APPEND hashes " 'sha256-${digest}'")
endforeach()
string(STRIP "${hashes}" hashes)
string(REPLACE "'%SCRIPT_HASH%'" "${hashes}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
