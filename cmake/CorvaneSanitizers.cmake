# With CORVANE_SANITIZE=ON every target is built and linked with ASan and UBSan, and
# undefined behaviour aborts instead of only printing.
if(CORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()
