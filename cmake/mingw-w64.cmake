# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (POSIX threads,
# for std::thread and std::mutex). The mingw-w64 headers and import
# libraries are the platform's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KORA_MINGW_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KORA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KORA_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
