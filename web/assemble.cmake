# Makes the one self-contained page: the style, the core's module (its
# WebAssembly inside), the worker and the page's script, all in the HTML.
#   cmake -DTEMPLATE=... -DSTYLE=... -DMODULE=... -DWORKER=... -DAPP=... -DVERSION=... -DOUTPUT=... -P assemble.cmake
file(READ ${TEMPLATE} page)
file(READ ${STYLE} style)
file(READ ${MODULE} module)
file(READ ${WORKER} worker)
file(READ ${APP} app)
foreach(part module worker app)
  string(FIND "${${part}}" "</script" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "${part} holds </script and cannot stand inside the page")
  endif()
endforeach()
string(REPLACE "/*STYLE*/" "${style}" page "${page}")
string(REPLACE "/*WORKER*/" "${module}\n${worker}" page "${page}")
string(REPLACE "/*APP*/" "${app}" page "${page}")
string(REPLACE "%VERSION%" "${VERSION}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
