# windows_executable(TARGET DESCRIPTION): on Windows, one .exe to hand out,
# with no MinGW runtime DLLs beside it, its arguments taken in UTF-16
# (wmain), a manifest, the icon and a version resource, and no debug data in a
# release build. Elsewhere it does nothing.
function(windows_executable target description)
  if(NOT WIN32)
    return()
  endif()
  enable_language(RC)
  set(NAME ${target})
  set(DESCRIPTION ${description})
  if(TESSIVAR_UTF8_CODE_PAGE)
    set(CODE_PAGE "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>")
  else()
    set(CODE_PAGE "")
  endif()
  set(ICON ${PROJECT_SOURCE_DIR}/cmake/tessivar.ico)  # made by tools/make_icon.py from tools/icon.txt
  set(MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows.manifest.in ${MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}.rc PROPERTIES OBJECT_DEPENDS "${MANIFEST};${ICON}")
  target_link_options(${target} PRIVATE -static -municode $<$<CONFIG:Release,MinSizeRel>:-s>)
endfunction()
