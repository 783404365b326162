# Runs on the package's staging tree before CPack packs it: each folder there stands for one on
# the desks, open to every clerk, whatever umask the package was built under.
cmake_policy(VERSION 3.25)  # the glob below lists links, never walks through them
if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}" OR CPACK_TEMPORARY_DIRECTORY MATCHES "^/*$")
  message(FATAL_ERROR "open-folders.cmake runs from CPack, on its staging tree only")
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
set(folders "${CPACK_TEMPORARY_DIRECTORY}")
foreach(path IN LISTS staged)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    list(APPEND folders "${path}")
  endif()
endforeach()
file(CHMOD ${folders} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                            GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
