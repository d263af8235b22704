# Run by CPack between staging the files and archiving them: every staged
# file and folder gets the commit's time (SOURCE_DATE_EPOCH), so that two
# builds of one commit give byte-identical packages.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND EXISTS "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
  execute_process(COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not set the staged files' times")
  endif()
endif()
