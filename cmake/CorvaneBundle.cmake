# The application bundle that the build lays out in its folder, Corvane.app:
#   Contents/MacOS/corvane-desktop  the program (src/main)
#   Contents/Info.plist             (src/main)
#   Contents/Resources/             what the program ships beside it: the helpers it runs
#                                   by absolute path, the web-process module, the icons
# and the target corvane-app, which builds all of it (what scripts/run builds).
#
#   corvane_bundle_resource(TARGET <target> [FOLDER <folder>])
#   corvane_bundle_resource(FILE <file> [FOLDER <folder>] [NAME <name>])
#
# puts a program or module built here, or a file of the source tree (as <name>, by default
# its own), into Contents/Resources or the <folder> in it. The one way anything gets
# there: a built target is built in place, so that it finds the bundle from its own path
# when the build runs it. Each is recorded in the global property CORVANE_BUNDLE_RESOURCES
# as "TARGET|<target>|<folder>" or "FILE|<file>|<folder>|<name>", from which the
# end-to-end tests lay out bundles of their own (corvane_copy_bundle_resources).
set(CORVANE_BUNDLE_DIR ${CMAKE_BINARY_DIR}/Corvane.app)

if(CORVANE_BUILD_APP)
  add_custom_target(corvane-app)
endif()

function(corvane_bundle_resource kind what)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "FOLDER;NAME" "")
  if(NOT CORVANE_BUILD_APP)
    return()
  endif()
  set(folder ${CORVANE_BUNDLE_DIR}/Contents/Resources)
  if(ARG_FOLDER)
    string(APPEND folder /${ARG_FOLDER})
  endif()
  if(kind STREQUAL "TARGET")
    set_target_properties(${what} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder}
                                             LIBRARY_OUTPUT_DIRECTORY ${folder})
    add_dependencies(corvane-app ${what})
    set_property(GLOBAL APPEND PROPERTY CORVANE_BUNDLE_RESOURCES "TARGET|${what}|${ARG_FOLDER}")
  elseif(kind STREQUAL "FILE")
    get_filename_component(file ${what} ABSOLUTE)
    get_filename_component(name ${file} NAME)
    if(ARG_NAME)
      set(name ${ARG_NAME})
    endif()
    configure_file(${file} ${folder}/${name} COPYONLY)
    set_property(GLOBAL APPEND PROPERTY CORVANE_BUNDLE_RESOURCES
                 "FILE|${file}|${ARG_FOLDER}|${name}")
  else()
    message(FATAL_ERROR "corvane_bundle_resource: TARGET or FILE, not ${kind}")
  endif()
endfunction()

# corvane_copy_bundle_resources(<resources folder> <out var>): the custom-command COMMAND
# arguments that copy every recorded resource into <resources folder>, and in <out
# var>_DEPENDS the targets they need.
function(corvane_copy_bundle_resources resources out_var)
  get_property(entries GLOBAL PROPERTY CORVANE_BUNDLE_RESOURCES)
  set(commands "")
  set(depends "")
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 kind)
    list(GET fields 1 what)
    list(GET fields 2 folder)
    set(into ${resources})
    if(folder)
      string(APPEND into /${folder})
    endif()
    if(kind STREQUAL "TARGET")
      list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory ${into}
                           COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${what}> ${into}/)
      list(APPEND depends ${what})
    else()
      list(GET fields 3 name)
      list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory ${into}
                           COMMAND ${CMAKE_COMMAND} -E copy ${what} ${into}/${name})
      list(APPEND depends ${what})
    endif()
  endforeach()
  set(${out_var} ${commands} PARENT_SCOPE)
  set(${out_var}_DEPENDS ${depends} PARENT_SCOPE)
endfunction()
