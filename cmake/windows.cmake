# The library on Windows, included by the top-level CMakeLists.txt once the
# vorlan_objects and vorlan targets exist.

# 64-bit only, with GCC (MinGW-w64). The vector kernels are written with
# GNU inline assembly and function attributes, and 32-bit x86 would need
# its own care to keep the x87 unit out of the arithmetic.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  message(FATAL_ERROR "vorlan supports 64-bit Windows only")
endif()
if(MSVC OR NOT MINGW)
  message(FATAL_ERROR "vorlan needs GCC: on Windows, build it with MinGW-w64")
endif()

# The loader's entry point, and pow taken from the C runtime DLL.
target_sources(vorlan_objects PRIVATE
  ${PROJECT_SOURCE_DIR}/src/frame/windows/dllmain.cpp
  ${PROJECT_SOURCE_DIR}/src/frame/windows/crt_math.cpp)

# 64-bit Windows keeps the stack 16-byte aligned and GCC cannot realign it
# there, so a 32- or 64-byte vector that it spills to the stack may sit
# unaligned. The kernels spill none today; should a change make GCC spill
# one, the assembler's unaligned moves keep it from faulting (the same
# arithmetic either way).
target_compile_options(vorlan_objects PRIVATE -Wa,-muse-unaligned-vector-move)
# Nothing in the library reads errno, so a square root is the instruction
# alone: mingw-w64's sqrt, called only to set errno for a negative operand,
# would bring x87 code into the DLL (the same NaN either way).
target_compile_options(vorlan_objects PRIVATE -fno-math-errno)

# vorlan.dll (no lib prefix) with its import library libvorlan.dll.a.
# Exactly the listed routines are exported, by name (the module definition
# made from src/frame/exports.txt). The loader enters at DllMain itself: no
# C runtime start-up code, so loading and unloading run nothing else. The
# GCC runtime is linked in statically (the library uses no exceptions and
# no C++ runtime), so the DLL imports from the C runtime DLL alone and
# loads from a folder of its own.
set_target_properties(vorlan PROPERTIES PREFIX "" LINK_DEPENDS ${VORLAN_EXPORT_DEF})
target_sources(vorlan PRIVATE ${VORLAN_EXPORT_DEF})
target_link_options(vorlan PRIVATE -static-libgcc -static-libstdc++
  -nostartfiles -Wl,--entry=DllMain -Wl,--no-insert-timestamp)

# Windows finds a program's DLLs in the program's own folder: vorlan.dll,
# the tests and the example host are built side by side. The programs carry
# the GCC runtime inside them, so that they run from any folder, and under
# wine, with nothing but the system DLLs and vorlan.dll beside them.
if(NOT CMAKE_RUNTIME_OUTPUT_DIRECTORY)
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endif()
set_target_properties(vorlan PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-static>)
