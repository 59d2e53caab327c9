# Install rules and the Debian package.
#
# `cmake --install <build> --prefix P` installs P/bin/namespaces, the shell completion scripts
# and the manual page, which the program itself writes at build time (`namespaces completion
# <shell>`, `namespaces generate-docs man <date>`), and the copyright and changelog files.
# `cpack` in the build directory makes namespaces_<version>_<arch>.deb with the same files.
include(GNUInstallDirs)
find_program(GZIP gzip REQUIRED)

set(NAMESPACES_MAINTAINER "namespaces maintainers <namespaces@example.org>" CACHE STRING
    "Maintainer of the Debian package and its changelog entry: a name and an e-mail address")

# The release time: SOURCE_DATE_EPOCH when set, as Debian's tools take it; otherwise that of the
# last commit, so that building one revision twice gives the same files; without git, the
# configure time. It dates the manual page and the changelog entry, and every file in the package.
execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                OUTPUT_VARIABLE commitEpoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                RESULT_VARIABLE gitResult)
if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(NAMESPACES_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
elseif(gitResult EQUAL 0 AND commitEpoch MATCHES "^[0-9]+$")
  set(NAMESPACES_SOURCE_DATE_EPOCH "${commitEpoch}")
else()
  string(TIMESTAMP NAMESPACES_SOURCE_DATE_EPOCH "%s" UTC)
endif()
set(savedEpoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} "${NAMESPACES_SOURCE_DATE_EPOCH}")
string(TIMESTAMP NAMESPACES_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP NAMESPACES_RELEASE_YEAR "%Y" UTC)
string(TIMESTAMP NAMESPACES_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${savedEpoch}")

# A gzip-compressed copy of `input` at `output`, made as Debian wants it (best compression, no
# name or time stamp inside), through a temporary file.
function(gzipped output input)
  get_filename_component(outputDir "${output}" DIRECTORY)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${outputDir}"
    COMMAND ${GZIP} -9nc "${input}" > "${output}.tmp"
    COMMAND ${CMAKE_COMMAND} -E rename "${output}.tmp" "${output}"
    DEPENDS "${input}"
    VERBATIM)
endfunction()

# The completion scripts, laid out under the build directory as they are installed.
set(NAMESPACES_COMPLETION_FILES
    bash "${CMAKE_INSTALL_DATADIR}/bash-completion/completions/namespaces"
    zsh "${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions/_namespaces"
    fish "${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d/namespaces.fish")
set(completionOutputs "")
set(remaining ${NAMESPACES_COMPLETION_FILES})
while(remaining)
  list(POP_FRONT remaining shell file)
  set(output "${CMAKE_BINARY_DIR}/${file}")
  get_filename_component(outputDir "${output}" DIRECTORY)
  # The program writes to a temporary file first, so a failed run leaves no half script behind.
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${outputDir}"
    COMMAND $<TARGET_FILE:namespaces_bin> completion ${shell} > "${output}.tmp"
    COMMAND ${CMAKE_COMMAND} -E rename "${output}.tmp" "${output}"
    DEPENDS namespaces_bin
    COMMENT "Writing the ${shell} completion script"
    VERBATIM)
  list(APPEND completionOutputs "${output}")
  get_filename_component(installDir "${file}" DIRECTORY)
  install(FILES "${output}" DESTINATION "${installDir}")
endwhile()
add_custom_target(namespaces_completions ALL DEPENDS ${completionOutputs})

# The manual page, rendered by the program from its command tree like `--help`.
set(manPage "${CMAKE_BINARY_DIR}/man/namespaces.1")
set(manPageGz "${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_MANDIR}/man1/namespaces.1.gz")
add_custom_command(
  OUTPUT "${manPage}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/man"
  COMMAND $<TARGET_FILE:namespaces_bin> generate-docs man ${NAMESPACES_RELEASE_DATE}
          > "${manPage}.tmp"
  COMMAND ${CMAKE_COMMAND} -E rename "${manPage}.tmp" "${manPage}"
  DEPENDS namespaces_bin
  COMMENT "Writing the manual page"
  VERBATIM)
gzipped("${manPageGz}" "${manPage}")

# The copyright file and the changelog entry of this version, made from the project's version.
set(docDir "${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_DOCDIR}")
configure_file(cmake/debian/copyright.in "${docDir}/copyright" @ONLY)
configure_file(cmake/debian/changelog.in "${CMAKE_BINARY_DIR}/debian/changelog" @ONLY)
gzipped("${docDir}/changelog.gz" "${CMAKE_BINARY_DIR}/debian/changelog")
add_custom_target(namespaces_docs ALL DEPENDS "${manPageGz}" "${docDir}/changelog.gz")
install(FILES "${manPageGz}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${docDir}/copyright" "${docDir}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

install(TARGETS namespaces_bin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (as the package's) also drops the compilers' version notes, as Debian's
# dh_strip does.
if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "installing needs objcopy (binutils)")
endif()
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/namespaces\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")

# The Debian package. Its Depends comes from dpkg-shlibdeps over the executable's shared
# libraries; libcurl, when it is opened at run time instead of linked, is added by
# CPackProjectConfig.cmake after a look at the executable.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "namespaces")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${NAMESPACES_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "zarn plugin: lists the Kubernetes namespaces you may use")
# The first line of the package's description is the summary above; this is the text after it,
# one string per line, each shorter than 80 columns.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "namespaces asks the Supervisor of the current zarn context which namespaces"
       "you may use, prints them as a list, a table, JSON or YAML, and adds one"
       "kubeconfig context per namespace. For a project context it lists the"
       "supervisor namespaces of the projects. Completion scripts for bash, zsh and"
       "fish and a manual page are included.")
set(CPACK_DEBIAN_PACKAGE_SECTION "admin")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake")
# CPack's archives carry the time each file was made; dpkg-deb packs the same files again with
# the release time instead, so that one revision gives the same package bytes wherever it is built.
set(CPACK_NAMESPACES_SOURCE_DATE_EPOCH "${NAMESPACES_SOURCE_DATE_EPOCH}")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_SOURCE_DIR}/cmake/DebRepack.cmake")
# The file libcurl's development link points to: the shared library of the run-time package.
set(NAMESPACES_CURL_LIBRARY "")
if(CURL_LIBRARIES)
  list(GET CURL_LIBRARIES 0 curlLink)
  file(REAL_PATH "${curlLink}" NAMESPACES_CURL_LIBRARY)
endif()
# The same for the TLS library, which the program also opens at run time.
set(NAMESPACES_SSL_LIBRARY "")
if(OPENSSL_SSL_LIBRARY)
  file(REAL_PATH "${OPENSSL_SSL_LIBRARY}" NAMESPACES_SSL_LIBRARY)
endif()
configure_file(cmake/CPackProjectConfig.cmake.in CPackProjectConfig.cmake.gen @ONLY)
file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake"
     INPUT "${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake.gen")
include(CPack)
