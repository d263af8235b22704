# Read by CPack for each generator: the tarball's files are put into their
# own folder by PackageStaging.cmake, so CPack adds none.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
