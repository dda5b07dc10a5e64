# qiv_add_plugin(<name> sources...): an FFGL plugin library named exactly
# <name>.so / <name>.dll that exports plugMain and SetLogCallback and nothing else.
set(QIV_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/../host/exports.map)
set(QIV_EXPORTS_DEF ${CMAKE_CURRENT_LIST_DIR}/../host/exports.def)
set(QIV_EXPORTS_SRC ${CMAKE_CURRENT_LIST_DIR}/../host/Exports.cpp)

function(qiv_add_plugin name)
  add_library(${name} MODULE ${ARGN} ${QIV_EXPORTS_SRC})
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE fxcore)
  if(WIN32)
    target_sources(${name} PRIVATE ${QIV_EXPORTS_DEF})
    target_link_options(${name} PRIVATE -static)
  else()
    target_link_options(${name} PRIVATE -Wl,--version-script=${QIV_EXPORTS_MAP})
    # A sanitized library takes the sanitizer runtime from the host process.
    if(NOT QIV_SANITIZE)
      target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${QIV_EXPORTS_MAP})
  endif()
endfunction()
