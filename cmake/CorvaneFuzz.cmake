# With CORVANE_BUILD_FUZZERS=ON everything is compiled for the fuzz targets in fuzz/: with
# clang's coverage instrumentation for libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer. Undefined behaviour stays recoverable at compile time so that
# a run can be told to go on past a fault that is known and not yet mended
# (UBSAN_OPTIONS=halt_on_error=0); the targets halt on it by default (fuzz/fuzz_check.cpp).
if(NOT CORVANE_BUILD_FUZZERS)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "The fuzz targets need clang with libFuzzer (the fuzz preset uses it)")
endif()
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
check_cxx_source_compiles(
  "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }"
  CORVANE_HAVE_LIBFUZZER)
unset(CMAKE_REQUIRED_FLAGS)
if(NOT CORVANE_HAVE_LIBFUZZER)
  message(FATAL_ERROR "clang links no libFuzzer here (Debian: the package libclang-rt-dev)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
