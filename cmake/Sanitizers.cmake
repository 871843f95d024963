# One instrumented build serves both the sanitized test run and the fuzzers:
# every library and test is compiled with ASan and UBSan, and with the
# fuzzer's coverage hooks when the fuzzers are built too, so only the fuzz
# executables themselves link libFuzzer's main().
if(QUIBBET_FUZZ)
  set(QUIBBET_SANITIZE ON)
endif()
if(NOT QUIBBET_SANITIZE)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "QUIBBET_SANITIZE and QUIBBET_FUZZ need clang: -DCMAKE_CXX_COMPILER=clang++")
endif()

set(quibbet_sanitizers -fsanitize=address,undefined)
# -fsanitize=function (part of "undefined") cannot compile our coroutines with
# clang 14 ("Cannot represent a difference across sections").
add_compile_options(${quibbet_sanitizers} -fno-sanitize=function -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
add_link_options(${quibbet_sanitizers})
if(QUIBBET_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
