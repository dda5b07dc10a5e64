# Fails unless the plugin library defines exactly plugMain and SetLogCallback
# in its dynamic symbol table (a host finds the plugin by these two alone;
# anything else exported can clash with another plugin in the same process).
execute_process(COMMAND nm -D --defined-only ${LIB} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${table}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
if(NOT names STREQUAL "SetLogCallback;plugMain")
  message(FATAL_ERROR "exported: ${names}")
endif()
message(STATUS "exports: ${names}")
