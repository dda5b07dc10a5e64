# Cross build of the 64-bit Windows plugin and fxhost.exe with Debian's
# mingw-w64 (the posix thread model, which std::mutex needs).
#   cmake -S . -B build-win -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QIV_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QIV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QIV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QIV_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QIV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A host loads the plugin into a process that has no mingw run-time DLLs, so
# libgcc, libstdc++ and winpthread are linked in; what is left to import are
# system DLLs only.
set(QIV_MINGW_STATIC "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${QIV_MINGW_STATIC}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${QIV_MINGW_STATIC}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${QIV_MINGW_STATIC}")
