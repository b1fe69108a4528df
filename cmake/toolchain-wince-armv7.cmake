# Cross build of gatewarden.exe for Windows CE on the board (ARMv7, the
# i.MX 6Quad's Cortex-A9) with Debian's clang-14 and lld-14: PE32 for
# machine ARMNT (0x01C4), Thumb-2 code, subsystem 2 (Windows GUI: no
# console). No C or C++ runtime is linked: the program brings its own entry
# (gatetool/wince/process_entry.cpp), the helpers the compiler calls
# (division, stack probes) and the few standard headers the clock model
# includes (gatetool/wince/freestanding/). Its only imports are boardio.dll's
# ordinals 621 and 622, from an import library that llvm-dlltool makes out
# of boardio/boardio.def. Only gatewarden.exe is built.
#   cmake -S . -B build-wince -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-wince-armv7.cmake -DBOARD_TOOLS_TESTS=OFF
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR armv7)
set(BOARD_TOOLS_WINCE ON)

set(WINCE_TARGET thumbv7-pc-windows-msvc)
set(CMAKE_C_COMPILER   clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_AR      llvm-ar-14)
set(CMAKE_RANLIB  llvm-ranlib-14)
set(CMAKE_LINKER  lld-link-14)
set(CMAKE_DLLTOOL llvm-dlltool-14)
# Nothing links before the program's own sources are there.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# What makes the code the board's, applied by the top CMakeLists.txt to
# every source (add_compile_options, so that a CMAKE_CXX_FLAGS of the
# command line, such as package.sh's path map, adds to them and cannot drop
# them): no hardware divider on the Cortex-A9, so division calls
# __rt_udiv/__rt_sdiv; no exceptions, no RTTI, no system headers
# (-nostdlibinc keeps the compiler's own stdint.h and stddef.h).
set(BOARD_TOOLS_WINCE_COMPILE_OPTIONS
    --target=${WINCE_TARGET} -mcpu=cortex-a9 -ffreestanding -nostdlibinc
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions> $<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>)
get_filename_component(WINCE_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${WINCE_SOURCE_ROOT}/gatetool/wince/freestanding)

# Linked by lld-link itself, so no driver adds a runtime: subsystem 2, the
# program's own entry, no default libraries, no link time in the header
# (/Brepro), a map of the symbols beside the program (the emulated test
# calls the division helpers by it).
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_LINKER> /nologo /machine:arm /subsystem:windows /entry:processEntry /nodefaultlib /Brepro /opt:ref <LINK_FLAGS> /out:<TARGET> /map:<TARGET>.map <OBJECTS> <LINK_LIBRARIES>")
