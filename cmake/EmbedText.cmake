# Embeds text files into a static library as std::string_view constants.
# qiv_embed_text(<target> <namespace> files...) makes <target> with a header
# <target>.h declaring `namespace <ns> { extern const std::string_view <stem>; }`
# for every file, where <stem> is the file name without extension ('-' -> '_').

set(QIV_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedTextScript.cmake)

function(qiv_embed_text target ns)
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/embedded/${target})
  set(header ${outdir}/${target}.h)
  set(source ${outdir}/${target}.cpp)
  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND ${CMAKE_COMMAND} -DNS=${ns} -DHEADER=${header} -DSOURCE=${source}
            "-DFILES=${ARGN}" -P ${QIV_EMBED_SCRIPT}
    DEPENDS ${ARGN} ${QIV_EMBED_SCRIPT}
    COMMENT "Embedding ${target} texts"
    VERBATIM)
  add_library(${target} STATIC ${source} ${header})
  target_include_directories(${target} PUBLIC ${outdir})
endfunction()
