# Text files compiled into the program, such as the scripts it runs in pages.
#
#   corvane_embed_text(<target> HEADER <include path> NAMESPACE <namespace> FILES <file>...)
#
# generates, at build time, the header <include path> in <build folder>/embedded (on the
# target's public include path) with one constant per file:
#
#   inline constexpr std::string_view k<Name> = R"corvane_embed(<text>)corvane_embed";
#
# <Name> is the file's name without its extension in upper camel case
# (document_start.js -> kDocumentStart). <text> is the file's content byte for byte, except
# that one final line break is dropped; nothing in it is substituted. A script that needs
# values of the program (names, data) takes them at run time: see
# src/shell/include/corvane/shell/script_text.h.
#
# Every embedded file is recorded in the global property CORVANE_EMBEDDED_TEXTS as
# "<target>|<include path>|<namespace>::k<Name>|<file>"; the tests parse each .js file
# among them with JavaScriptCore.

set(CORVANE_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

# k<Name> for a file path.
function(corvane_embed_constant_name file out_var)
  get_filename_component(stem "${file}" NAME_WE)
  string(REPLACE "_" ";" words "${stem}")
  set(name "k")
  foreach(word IN LISTS words)
    string(SUBSTRING "${word}" 0 1 first)
    string(SUBSTRING "${word}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    string(APPEND name "${first}${rest}")
  endforeach()
  set(${out_var} "${name}" PARENT_SCOPE)
endfunction()

function(corvane_embed_text target)
  cmake_parse_arguments(PARSE_ARGV 1 EMBED "" "HEADER;NAMESPACE" "FILES")
  if(NOT EMBED_HEADER OR NOT EMBED_NAMESPACE OR NOT EMBED_FILES)
    message(FATAL_ERROR "corvane_embed_text(${target}): HEADER, NAMESPACE and FILES are required")
  endif()
  set(include_dir "${CMAKE_CURRENT_BINARY_DIR}/embedded")
  set(header "${include_dir}/${EMBED_HEADER}")
  set(files "")
  foreach(file IN LISTS EMBED_FILES)
    get_filename_component(file "${file}" ABSOLUTE)
    list(APPEND files "${file}")
    corvane_embed_constant_name("${file}" constant)
    set_property(GLOBAL APPEND PROPERTY CORVANE_EMBEDDED_TEXTS
                 "${target}|${EMBED_HEADER}|${EMBED_NAMESPACE}::${constant}|${file}")
  endforeach()
  add_custom_command(
    OUTPUT "${header}"
    COMMAND "${CMAKE_COMMAND}" "-DCORVANE_EMBED_OUTPUT=${header}"
            "-DCORVANE_EMBED_NAMESPACE=${EMBED_NAMESPACE}" -P "${CORVANE_EMBED_SCRIPT}" ${files}
    DEPENDS ${files} "${CORVANE_EMBED_SCRIPT}"
    COMMENT "Embedding ${EMBED_HEADER}"
    VERBATIM)
  target_sources(${target} PRIVATE "${header}")
  target_include_directories(${target} PUBLIC "${include_dir}")
endfunction()

# Script mode, run by the command above: the header from the files named after -P <this>.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED CORVANE_EMBED_OUTPUT)
  set(delimiter "corvane_embed")
  set(out "// Generated at build time by corvane_embed_text (cmake/CorvaneEmbed.cmake).\n")
  string(APPEND out "#pragma once\n\n#include <string_view>\n\nnamespace ${CORVANE_EMBED_NAMESPACE} {\n")
  # CMAKE_ARGV0..: cmake, -D..., -D..., -P, <script>, then the files.
  math(EXPR last "${CMAKE_ARGC} - 1")
  foreach(index RANGE 5 ${last})
    set(file "${CMAKE_ARGV${index}}")
    file(READ "${file}" text)
    string(REGEX REPLACE "\r?\n$" "" text "${text}")
    string(FIND "${text}" ")${delimiter}\"" clash)
    if(NOT clash EQUAL -1)
      message(FATAL_ERROR "${file} holds the raw-string delimiter )${delimiter}\"")
    endif()
    corvane_embed_constant_name("${file}" constant)
    get_filename_component(name "${file}" NAME)
    string(APPEND out "\n// ${name}\ninline constexpr std::string_view ${constant} =\n"
           "    R\"${delimiter}(${text})${delimiter}\";\n")
  endforeach()
  string(APPEND out "\n}  // namespace ${CORVANE_EMBED_NAMESPACE}\n")
  file(WRITE "${CORVANE_EMBED_OUTPUT}" "${out}")
endif()
