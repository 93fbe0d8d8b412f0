# corvane_warnings(target): the project's warning set, applied to every target of ours.
function(corvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wconversion -Wshadow -Wpedantic
                                           -Wnon-virtual-dtor -Wold-style-cast)
  # GCC 12 at -O2 and above warns of an overlapping memcpy inside libstdc++ for every
  # `"text" + std::string&&` (GCC bug 105329, fixed in GCC 13): a false alarm in the
  # standard library's own code, which the optimised build would otherwise print dozens of.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()
