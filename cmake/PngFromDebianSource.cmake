# PNG::PNG for the Windows fxhost: Debian has no mingw build of libpng or
# zlib, so both are compiled from Debian's source packages into static
# libraries in the build folder. Their own warnings are silenced as in
# GlewFromDebianSource.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)
qiv_debian_source(zlib QIV_ZLIB_SOURCE)
qiv_debian_source(libpng1.6 QIV_PNG_SOURCE)

file(GLOB QIV_ZLIB_SOURCES ${QIV_ZLIB_SOURCE}/*.c)
add_library(qiv_zlib STATIC ${QIV_ZLIB_SOURCES})
target_include_directories(qiv_zlib SYSTEM PUBLIC ${QIV_ZLIB_SOURCE})
set_property(TARGET qiv_zlib PROPERTY COMPILE_OPTIONS -w)
add_library(ZLIB::ZLIB ALIAS qiv_zlib)

# The stock configuration libpng's own build would generate.
set(QIV_PNG_CONFIG ${CMAKE_CURRENT_BINARY_DIR}/libpng-config)
configure_file(${QIV_PNG_SOURCE}/scripts/pnglibconf.h.prebuilt
               ${QIV_PNG_CONFIG}/pnglibconf.h COPYONLY)
set(QIV_PNG_SOURCES)
foreach(unit png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset
             pngtrans pngwio pngwrite pngwtran pngwutil)
  list(APPEND QIV_PNG_SOURCES ${QIV_PNG_SOURCE}/${unit}.c)
endforeach()
add_library(qiv_png STATIC ${QIV_PNG_SOURCES})
target_include_directories(qiv_png SYSTEM PUBLIC ${QIV_PNG_SOURCE} ${QIV_PNG_CONFIG})
set_property(TARGET qiv_png PROPERTY COMPILE_OPTIONS -w)
target_link_libraries(qiv_png PUBLIC ZLIB::ZLIB)
add_library(PNG::PNG ALIAS qiv_png)
