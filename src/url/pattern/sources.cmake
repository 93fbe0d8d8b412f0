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

# Group names in patterns are JavaScript identifiers; ICU says which code points are
# ID_Start and ID_Continue. corvane_url is created after this file is included, so the
# link is deferred to the end of the directory.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CORVANE_ICU_UC REQUIRED IMPORTED_TARGET GLOBAL icu-uc)
cmake_language(DEFER CALL target_link_libraries corvane_url PRIVATE PkgConfig::CORVANE_ICU_UC)

# Regular-expression groups run on RE2, which matches in time linear in the input.
pkg_check_modules(CORVANE_RE2 REQUIRED IMPORTED_TARGET GLOBAL re2)
cmake_language(DEFER CALL target_link_libraries corvane_url PRIVATE PkgConfig::CORVANE_RE2)
