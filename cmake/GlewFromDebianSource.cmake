# GLEW::GLEW for Windows builds: Debian's GLEW source compiled into a static
# library in the build folder. The plugin must not depend on a glew32.dll that
# a host may not have, or may have in another version.
include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)
qiv_debian_source(glew QIV_GLEW_SOURCE)

add_library(qiv_glew STATIC ${QIV_GLEW_SOURCE}/src/glew.c)
target_include_directories(qiv_glew SYSTEM PUBLIC ${QIV_GLEW_SOURCE}/include)
# GLU is a fixed-function relic nothing here calls.
target_compile_definitions(qiv_glew PUBLIC GLEW_STATIC GLEW_NO_GLU)
# Third-party code: our warning set (added for the whole tree, C++-only
# flags included) is replaced rather than extended.
set_property(TARGET qiv_glew PROPERTY COMPILE_OPTIONS -w)
target_link_libraries(qiv_glew PUBLIC OpenGL::GL)
add_library(GLEW::GLEW ALIAS qiv_glew)
