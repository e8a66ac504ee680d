# Cross build of the Windows program with Debian's MinGW-w64 (64-bit).
#   cmake --preset mingw      (or -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake)
# The compilers are the posix-thread variants: the standard library's threads
# and sleeps are complete there. Everything links statically, so the program
# imports only Windows system DLLs. Test programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZQ_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${ZQ_MINGW_TRIPLE}-gcc-posix ${ZQ_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${ZQ_MINGW_TRIPLE}-g++-posix ${ZQ_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${ZQ_MINGW_TRIPLE}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${ZQ_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The JSON library is header-only: use the build machine's headers through a
# package description that exposes them alone (not the rest of /usr/include).
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-w64 CACHE PATH "Header-only JSON package for the cross build")

# Test programs and the targets of add_test run under Wine.
find_program(ZQ_WINE NAMES wine wine64)
if(ZQ_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZQ_WINE})
endif()
