# corvane_warnings(target): the project's warning set, applied to every target of ours.
function(corvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wconversion -Wshadow -Wpedantic
                                           -Wnon-virtual-dtor -Wold-style-cast)
endfunction()
