# cmake -DIN=FILE -DOUT=FILE.gz -P cmake/gzip-file.cmake
# Compresses as Debian wants its documentation compressed: at the highest
# level and without the name and time of the input, so that two builds of
# the same sources give the same bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)
execute_process(COMMAND ${GZIP_PROGRAM} -9 -n -c ${IN} OUTPUT_FILE ${OUT}.tmp
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT}.tmp)
  message(FATAL_ERROR "gzip ${IN}: ${status}")
endif()
file(RENAME ${OUT}.tmp ${OUT})
