# Run by CPack between staging the files and archiving them.
#
# The tarball: its files go into one folder, tessivar-VERSION/, with a
# README at its top; the desktop entry, its icon and its launcher, which
# name the .deb's paths, stay out.
if(CPACK_GENERATOR STREQUAL "TGZ" AND CPACK_TESSIVAR_ARCHIVE_FOLDER)
  set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
  set(top "${staged}/${CPACK_TESSIVAR_ARCHIVE_FOLDER}")
  file(GLOB parts "${staged}/*")
  file(MAKE_DIRECTORY "${top}")
  foreach(part IN LISTS parts)
    get_filename_component(name "${part}" NAME)
    file(RENAME "${part}" "${top}/${name}")
  endforeach()
  file(REMOVE_RECURSE "${top}/share/applications" "${top}/share/icons" "${top}/libexec")
  file(COPY_FILE "${CPACK_TESSIVAR_ARCHIVE_README}" "${top}/README")
endif()

# Every staged file and folder gets the commit's time (SOURCE_DATE_EPOCH),
# so that two builds of one commit give byte-identical packages.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND EXISTS "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
  execute_process(COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not set the staged files' times")
  endif()
endif()
