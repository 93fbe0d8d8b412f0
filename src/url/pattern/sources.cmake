# The URL Pattern matcher, part of corvane_url (paths relative to src/url).
set(CORVANE_URL_PATTERN_SOURCES
    pattern/canonicalize.cpp
    pattern/code_points.cpp
    pattern/component.cpp
    pattern/constructor_string_parser.cpp
    pattern/direct_matcher.cpp
    pattern/generation.cpp
    pattern/init_processing.cpp
    pattern/part.cpp
    pattern/pattern_parser.cpp
    pattern/regexp_dialect.cpp
    pattern/tokenizer.cpp
    pattern/url_pattern.cpp)

# Group names in patterns are JavaScript identifiers: ID_Start and ID_Continue code points.
# Their ranges are generated from the build machine's ICU by tools/id_ranges_gen and
# compiled in (pattern/id_ranges.h); the library does not link ICU.
set(CORVANE_URL_ID_RANGES_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/id_ranges.cpp)
add_custom_command(
  OUTPUT ${CORVANE_URL_ID_RANGES_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND corvane_id_ranges_gen ${CORVANE_URL_ID_RANGES_CPP}
  DEPENDS corvane_id_ranges_gen
  COMMENT "Generating the ID_Start / ID_Continue ranges from ICU"
  VERBATIM)
list(APPEND CORVANE_URL_PATTERN_SOURCES ${CORVANE_URL_ID_RANGES_CPP})

# Regular-expression groups run on RE2, which matches in time linear in the input. It is
# linked statically (Debian's libre2-dev ships libre2.a), so that the program needs no
# libre2.so, whose version changes with every RE2 release. Debian 12's RE2 needs nothing
# but the C++ runtime and threads. corvane_url is created after this file is included, so
# the link is deferred to the end of the directory.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(CORVANE_RE2 REQUIRED re2)
find_library(CORVANE_RE2_STATIC_LIBRARY NAMES libre2.a HINTS ${CORVANE_RE2_LIBRARY_DIRS}
             REQUIRED)
add_library(corvane_re2_static STATIC IMPORTED GLOBAL)
set_target_properties(corvane_re2_static PROPERTIES
  IMPORTED_LOCATION ${CORVANE_RE2_STATIC_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES "${CORVANE_RE2_INCLUDE_DIRS}"
  INTERFACE_COMPILE_OPTIONS "${CORVANE_RE2_CFLAGS_OTHER}"
  INTERFACE_LINK_LIBRARIES Threads::Threads)
cmake_language(DEFER CALL target_link_libraries corvane_url PRIVATE corvane_re2_static)
