# The sample board a sysop tries the door on: the same three files that the
# release archives carry, made by the build's make-sample-board with
# STATUS.DAT naming "./" (the folder works wherever it is copied), and
# installed as DATADIR/nextlogon/sample-board. A build for another machine
# cannot run the tool it builds; tools/release makes the archives' board
# on the machine that builds them.
if(NOT CMAKE_CROSSCOMPILING AND TARGET make-sample-board)
  set(NEXTLOGON_SAMPLE_BOARD_DIR ${CMAKE_CURRENT_BINARY_DIR}/packaged-sample-board)
  set(sample_board_files ${NEXTLOGON_SAMPLE_BOARD_DIR}/STATUS.DAT
    ${NEXTLOGON_SAMPLE_BOARD_DIR}/USER.LST ${NEXTLOGON_SAMPLE_BOARD_DIR}/STRTMEN.DAT)
  add_custom_command(OUTPUT ${sample_board_files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${NEXTLOGON_SAMPLE_BOARD_DIR}
    COMMAND make-sample-board --relative ${NEXTLOGON_SAMPLE_BOARD_DIR}
    DEPENDS make-sample-board VERBATIM)
  add_custom_target(nextlogon_sample_board ALL DEPENDS ${sample_board_files})
  install(FILES ${sample_board_files}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME}/sample-board)
endif()
