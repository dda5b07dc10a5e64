# Embeds text files into a static library as std::string_view constants.
# qiv_embed_text(<target> <namespace> files...) makes <target> with a header
# <target>.h declaring `namespace <ns> { extern const std::string_view <stem>; }`
# for every file, where <stem> is the file name without extension ('-' -> '_').

set(QIV_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedTextScript.cmake)

# qiv_embed_binary(<target> <namespace> files...) is the same for binary files:
# `extern const unsigned char <stem>[]; extern const std::size_t <stem>_size;`.

function(qiv_embed_binary target ns)
  set(QIV_EMBED_KIND binary)
  qiv_embed_text(${target} ${ns} ${ARGN})
endfunction()

function(qiv_embed_text target ns)
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/embedded/${target})
  set(header ${outdir}/${target}.h)
  set(source ${outdir}/${target}.cpp)
  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND ${CMAKE_COMMAND} -DNS=${ns} -DHEADER=${header} -DSOURCE=${source}
            "-DFILES=${ARGN}" "-DKIND=${QIV_EMBED_KIND}" -P ${QIV_EMBED_SCRIPT}
    DEPENDS ${ARGN} ${QIV_EMBED_SCRIPT}
    COMMENT "Embedding ${target} texts"
    VERBATIM)
  add_library(${target} STATIC ${source} ${header})
  target_include_directories(${target} PUBLIC ${outdir})
endfunction()
