# tessivar_folder(TARGET FOLDER): TARGET is the library of the source folder
# FOLDER, and shows that folder, and only it, to itself and to whatever
# links it. The build gets a folder per library that holds one link to its
# sources, so that `#include "core/format.h"` resolves where core is linked
# and `#include "sdbtool/commands.h"` does not: the layering is the build's,
# not a convention.
function(tessivar_folder target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
