# What the packages hold, and CPack to make them: a zip per Windows
# architecture, and a tarball and a .deb for Linux. tools/release.sh makes
# all of them into dist/.

# The page a package carries: built here, or given (a cross build cannot
# build it, so the release script hands over the native build's).
set(TESSIVAR_RELEASE_PAGE "" CACHE FILEPATH "The tessivar.html the packages carry, where this build makes none")
set(package_page ${TESSIVAR_PAGE_FILE})
if(NOT package_page)
  set(package_page ${TESSIVAR_RELEASE_PAGE})
endif()

set(CPACK_PACKAGE_NAME tessivar)
set(CPACK_PACKAGE_VENDOR "The Tessivar authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "merge game databases, such as spell and item lists, byte for byte")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageStaging.cmake)
set(CPACK_SOURCE_IGNORE_FILES "/build" "/dist/" "/\\\\.git/" "/node_modules/")

if(WIN32)
  # Windows: the two tools, the page and the texts a player reads, in the
  # zip's root; the texts with CR LF line ends.
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(platform win64)
  else()
    set(platform win32)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGE_FILE_NAME tessivar-${PROJECT_VERSION}-${platform})
  set(texts ${CMAKE_BINARY_DIR}/package-texts)
  file(MAKE_DIRECTORY ${texts})
  foreach(pair "LICENSE;LICENSE.txt" "packaging/THIRD-PARTY.txt;THIRD-PARTY.txt" "packaging/README.txt;README.txt")
    list(GET pair 0 from)
    list(GET pair 1 to)
    file(READ ${PROJECT_SOURCE_DIR}/${from} text)
    string(REPLACE "@VERSION@" "${PROJECT_VERSION}" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${texts}/${to} "${text}")
    install(FILES ${texts}/${to} DESTINATION .)
  endforeach()
  if(package_page)
    install(FILES ${package_page} DESTINATION .)
  endif()
else()
  # Linux: the tools in bin/, the page in share/tessivar/, man pages, bash
  # completion for sdbtool, and the licences.
  set(CPACK_GENERATOR "TGZ;DEB")
  set(CPACK_PACKAGE_FILE_NAME tessivar-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Tessivar authors <tessivar@users.noreply.github.com>")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The desktop entry opens the page with xdg-open.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/tessivar/tessivar")
  # The synopsis is the summary; this is the long description under it.
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
         "tessivar merges a background game database under a foreground one, every\n"
         "foreground string kept and background strings filling the names a block\n"
         "lacks, byte for byte. sdbtool lists, checks, compares and merges whole\n"
         "load orders with a conflict report, and tessivar.html does the same in\n"
         "a browser, offline.")
  if(package_page)
    install(FILES ${package_page} DESTINATION ${CMAKE_INSTALL_DATADIR}/tessivar)
  endif()
  install(FILES packaging/copyright LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES packaging/THIRD-PARTY.txt DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # A desktop entry that opens the page in the user's browser, with the
  # project's icon (the .deb's; the tarball leaves them out).
  install(FILES packaging/tessivar.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(PROGRAMS packaging/tessivar-page DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tessivar)
  # The tarball unpacks into tessivar-VERSION/, with this README at its top.
  configure_file(packaging/README.linux.txt ${CMAKE_BINARY_DIR}/package-texts/README @ONLY)
  set(CPACK_TESSIVAR_ARCHIVE_README ${CMAKE_BINARY_DIR}/package-texts/README)
  set(CPACK_TESSIVAR_ARCHIVE_FOLDER tessivar-${PROJECT_VERSION})
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageGenerators.cmake)

  # The changelog and the man pages, compressed without a time stamp.
  find_program(GZIP_PROGRAM gzip)
  find_program(SCDOC_PROGRAM scdoc)
  set(docs ${CMAKE_BINARY_DIR}/package-docs)
  if(GZIP_PROGRAM)
    # The changelog of a native package, in Debian's format, made from
    # CHANGELOG.md.
    add_custom_command(OUTPUT ${docs}/changelog.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${docs}
      COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUTPUT=${docs}/changelog
              -DPACKAGE=tessivar "-DMAINTAINER=${CPACK_DEBIAN_PACKAGE_MAINTAINER}"
              -P ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
      COMMAND ${GZIP_PROGRAM} -9nf ${docs}/changelog
      DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake VERBATIM)
    set(doc_outputs ${docs}/changelog.gz)
    install(FILES ${docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)
  endif()
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    add_custom_command(OUTPUT ${docs}/icons/tessivar.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${docs}/icons
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_icon.py ${PROJECT_SOURCE_DIR}/tools/icon.txt
              ${docs}/icons/tessivar.png
      DEPENDS ${PROJECT_SOURCE_DIR}/tools/icon.txt ${PROJECT_SOURCE_DIR}/tools/make_icon.py VERBATIM)
    list(APPEND doc_outputs ${docs}/icons/tessivar.png)
    install(FILES ${docs}/icons/tessivar.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
  endif()
  # sdbtool's man page and completion are made by sdbtool itself, from the
  # table its parser and help are made from.
  add_custom_command(OUTPUT ${docs}/completions/sdbtool
    COMMAND ${CMAKE_COMMAND} -E make_directory ${docs}/completions
    COMMAND sh -c "'$<TARGET_FILE:sdbtool>' --generate bash-completion > '${docs}/completions/sdbtool'"
    DEPENDS sdbtool VERBATIM)
  list(APPEND doc_outputs ${docs}/completions/sdbtool)
  install(FILES ${docs}/completions/sdbtool DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  if(GZIP_PROGRAM AND SCDOC_PROGRAM)
    add_custom_command(OUTPUT ${docs}/tessivar.1.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${docs}
      COMMAND sh -c "${SCDOC_PROGRAM} < '${PROJECT_SOURCE_DIR}/packaging/tessivar.1.scd' | ${GZIP_PROGRAM} -9n > '${docs}/tessivar.1.gz'"
      DEPENDS ${PROJECT_SOURCE_DIR}/packaging/tessivar.1.scd VERBATIM)
    add_custom_command(OUTPUT ${docs}/sdbtool.1.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${docs}
      COMMAND sh -c "'$<TARGET_FILE:sdbtool>' --generate man | ${GZIP_PROGRAM} -9n > '${docs}/sdbtool.1.gz'"
      DEPENDS sdbtool VERBATIM)
    list(APPEND doc_outputs ${docs}/tessivar.1.gz ${docs}/sdbtool.1.gz)
    install(FILES ${docs}/tessivar.1.gz ${docs}/sdbtool.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 OPTIONAL)
  endif()
  add_custom_target(package_docs ALL DEPENDS ${doc_outputs})
endif()

include(CPack)
