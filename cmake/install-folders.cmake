# `cmake --install` writes install_manifest.txt, the files it installed, but
# not the folders it made for them, and `xargs rm` of the manifest leaves
# those behind, empty. So the install also writes install_folders.txt
# beside it: each folder under the prefix that did not exist before this
# install, deepest first, so that
#   xargs rmdir --ignore-fail-on-non-empty < install_folders.txt
# after the files are removed takes away the folders the install made and
# the removal left empty, and no folder that was there before (a system's
# own /usr/local/share/man) or that holds anything else now.

# Named as the manifest names the files: under the prefix, without DESTDIR.

# Before the first install rule: which folders, of the destinations given
# (relative to the prefix) and the folders above them, are missing.
function(NextlogonInstallFoldersBefore)
  install(CODE "
    set(nextlogon_made_folders \"\")
    foreach(destination ${ARGN})
      set(folder \"\${CMAKE_INSTALL_PREFIX}/\${destination}\")
      while(NOT folder STREQUAL CMAKE_INSTALL_PREFIX AND NOT IS_DIRECTORY \"\$ENV{DESTDIR}\${folder}\")
        list(APPEND nextlogon_made_folders \"\${folder}\")
        get_filename_component(folder \"\${folder}\" DIRECTORY)
      endwhile()
    endforeach()
  ")
endfunction()

# After the last install rule: the folders found missing that are there
# now, with those an earlier install under the same prefix recorded and
# that still stand (an install over an install makes none of its own).
function(NextlogonInstallFoldersAfter)
  install(CODE "
    set(record \"${CMAKE_BINARY_DIR}/install_folders.txt\")
    if(EXISTS \"\${record}\")
      file(STRINGS \"\${record}\" earlier)
      foreach(folder IN LISTS earlier)
        string(FIND \"\${folder}\" \"\${CMAKE_INSTALL_PREFIX}/\" at)
        if(at EQUAL 0)
          list(APPEND nextlogon_made_folders \"\${folder}\")
        endif()
      endforeach()
    endif()
    set(made \"\")
    foreach(folder IN LISTS nextlogon_made_folders)
      if(IS_DIRECTORY \"\$ENV{DESTDIR}\${folder}\")
        list(APPEND made \"\${folder}\")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES made)
    # Deepest first: a folder's name sorts after its parent's.
    list(SORT made ORDER DESCENDING)
    list(JOIN made \"\\n\" text)
    if(NOT text STREQUAL \"\")
      string(APPEND text \"\\n\")
    endif()
    file(WRITE \"\${record}\" \"\${text}\")
  ")
endfunction()
