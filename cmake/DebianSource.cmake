# qiv_debian_source(<package> <out-var>): the folder of Debian's source
# package <package>, fetched and unpacked once per build folder by
# tools/debian-source.sh (a private apt set-up; the machine's is untouched).
set(QIV_DEBIAN_SOURCE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../tools/debian-source.sh)

function(qiv_debian_source package outvar)
  set(dest ${CMAKE_BINARY_DIR}/debian-src)
  set(stamp ${dest}/${package}.folder)
  if(EXISTS ${stamp})
    file(READ ${stamp} folder)
    string(STRIP "${folder}" folder)
  endif()
  if(NOT folder OR NOT IS_DIRECTORY "${folder}")
    message(STATUS "Fetching Debian source package ${package}")
    execute_process(
      COMMAND bash ${QIV_DEBIAN_SOURCE_SCRIPT} ${package} ${dest}
      OUTPUT_VARIABLE folder
      RESULT_VARIABLE status
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0 OR NOT IS_DIRECTORY "${folder}")
      message(FATAL_ERROR "Could not fetch the Debian source package ${package}")
    endif()
    file(WRITE ${stamp} "${folder}\n")
  endif()
  set(${outvar} ${folder} PARENT_SCOPE)
endfunction()
