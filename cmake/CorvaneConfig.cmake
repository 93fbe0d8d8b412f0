# The compiled-in application configuration.
#
#   corvane_generate_config(NAME <name> [FLAVOR standin|release] [VERSION <text>]
#                           [SYMBOL <function name>])
#
# runs corvane_config_gen, the one generator of the declared data, over config/ (the
# application document, flavors/<flavour>.json, permissions/ and capabilities/), the
# web-asset folder and the window icon, and creates the static library corvane_config_<name>
# holding the resolved files; corvane::config::embedded_files() returns them and
# build_app_context() (corvane/config/app_config.h) reads them. VERSION replaces the
# declared version (a test's build of another version); SYMBOL renames embedded_files, for
# a test that links the data of two flavours. FLAVOR defaults to CORVANE_FLAVOR.
#
# The stand-in flavour embeds development credentials made at build time, never
# committed, in CORVANE_DEV_DIR (<build>/dev):
#   ca.pem, ca.key              development certificate authority
#   server.pem, server.key      TLS certificate for the stand-in host names, signed by it
#   minisign.pub, minisign.key  development update key pair (no password)
# Target corvane_dev_credentials makes them when any is missing; nothing is ever remade
# over existing files.

set(CORVANE_DEV_DIR "${CMAKE_BINARY_DIR}/dev" CACHE PATH
    "Development credentials of the stand-in flavour (made at build time)")
set(CORVANE_DEV_DIR "${CMAKE_BINARY_DIR}/dev")

# Host names the stand-in server answers for; all resolve to 127.0.0.1 in the test sandbox.
set(CORVANE_STANDIN_HOSTS
    corvane.test app.corvane.test api.corvane.test deep.app.corvane.test
    project.supabase.test other.supabase.test appleid.apple.test apple.test
    evilcorvane.test corvane.test.evil.test example.test)

function(corvane_dev_credentials)
  if(TARGET corvane_dev_credentials)
    return()
  endif()
  find_program(CORVANE_OPENSSL openssl REQUIRED)
  find_program(CORVANE_MINISIGN minisign REQUIRED)
  set(dev "${CORVANE_DEV_DIR}")
  set(outputs ${dev}/ca.pem ${dev}/ca.key ${dev}/server.pem ${dev}/server.key
              ${dev}/minisign.pub ${dev}/minisign.key)
  set(san "")
  foreach(host IN LISTS CORVANE_STANDIN_HOSTS)
    string(APPEND san "DNS:${host},")
  endforeach()
  string(APPEND san "IP:127.0.0.1")
  # The command has no inputs, so it runs only when one of its outputs is missing; it then
  # makes the whole set afresh so the server certificate always matches the CA.
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dev}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${outputs} ${dev}/server.csr ${dev}/ca.srl
    COMMAND ${CORVANE_OPENSSL} req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1
            -nodes -keyout ${dev}/ca.key -out ${dev}/ca.pem -days 3650
            -subj "/CN=Corvane Development CA"
            -addext "basicConstraints=critical,CA:TRUE"
            -addext "keyUsage=critical,keyCertSign,cRLSign"
    COMMAND ${CORVANE_OPENSSL} req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1
            -nodes -keyout ${dev}/server.key -out ${dev}/server.csr
            -subj "/CN=corvane.test"
            -addext "subjectAltName=${san}"
            -addext "basicConstraints=critical,CA:FALSE"
            -addext "keyUsage=critical,digitalSignature"
            -addext "extendedKeyUsage=serverAuth"
    COMMAND ${CORVANE_OPENSSL} x509 -req -in ${dev}/server.csr -CA ${dev}/ca.pem
            -CAkey ${dev}/ca.key -CAcreateserial -CAserial ${dev}/ca.srl -days 825
            -copy_extensions copy -out ${dev}/server.pem
    COMMAND ${CORVANE_MINISIGN} -G -W -p ${dev}/minisign.pub -s ${dev}/minisign.key
    COMMAND ${CMAKE_COMMAND} -E rm -f ${dev}/server.csr ${dev}/ca.srl
    COMMENT "Making the stand-in development CA, TLS certificate and update key in ${dev}"
    VERBATIM)
  add_custom_target(corvane_dev_credentials DEPENDS ${outputs})
endfunction()

function(corvane_generate_config)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME;FLAVOR;VERSION;SYMBOL" "")
  if(NOT ARG_NAME)
    message(FATAL_ERROR "corvane_generate_config: NAME is required")
  endif()
  set(data_dir "${PROJECT_SOURCE_DIR}/config")
  if(NOT ARG_FLAVOR)
    set(ARG_FLAVOR "${CORVANE_FLAVOR}")
  endif()
  if(NOT ARG_FLAVOR MATCHES "^(standin|release)$")
    message(FATAL_ERROR "corvane_generate_config: FLAVOR must be standin or release")
  endif()
  set(extra_args "")
  if(ARG_SYMBOL)
    list(APPEND extra_args --symbol ${ARG_SYMBOL})
  endif()
  if(ARG_VERSION)
    list(APPEND extra_args --app-version ${ARG_VERSION})
  endif()

  set(out_dir "${CMAKE_BINARY_DIR}/generated/config/${ARG_NAME}")
  set(out "${out_dir}/app_config_generated.cpp")
  set(depends corvane_config_gen ${data_dir}/app.json ${data_dir}/flavors/${ARG_FLAVOR}.json)
  set(dev_args "")
  if(ARG_FLAVOR STREQUAL "standin")
    corvane_dev_credentials()
    list(APPEND depends ${CORVANE_DEV_DIR}/minisign.pub ${CORVANE_DEV_DIR}/ca.pem)
    set(dev_args --dev-dir ${CORVANE_DEV_DIR})
  endif()

  file(MAKE_DIRECTORY ${out_dir})
  # The generator lists every file it read (declared files, pages, icon, credentials) in
  # the depfile.
  add_custom_command(
    OUTPUT ${out}
    COMMAND corvane_config_gen --data-dir ${data_dir} --flavor ${ARG_FLAVOR}
            --source-dir ${PROJECT_SOURCE_DIR} ${dev_args} ${extra_args} --output ${out}
            --depfile ${out}.d
    DEPENDS ${depends}
    DEPFILE ${out}.d
    COMMENT "Generating the ${ARG_NAME} configuration (${ARG_FLAVOR})"
    VERBATIM)

  add_library(corvane_config_${ARG_NAME} STATIC ${out})
  target_link_libraries(corvane_config_${ARG_NAME} PUBLIC corvane_config)
  corvane_warnings(corvane_config_${ARG_NAME})
  if(ARG_FLAVOR STREQUAL "standin")
    add_dependencies(corvane_config_${ARG_NAME} corvane_dev_credentials)
  endif()
endfunction()

if(CORVANE_FLAVOR STREQUAL "standin")
  corvane_dev_credentials()
endif()
