# Install rules and the Debian package.
#
# `cmake --install <build> --prefix P` installs P/bin/namespaces and the shell completion
# scripts, which the program itself writes at build time (`namespaces completion <shell>`).
# `cpack` in the build directory makes namespaces_<version>_<arch>.deb with the same files.
include(GNUInstallDirs)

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

install(TARGETS namespaces_bin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The Debian package. Its Depends comes from dpkg-shlibdeps over the executable's shared
# libraries; libcurl, when it is opened at run time instead of linked, is added by
# CPackProjectConfig.cmake after a look at the executable.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "namespaces")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "namespaces maintainers <namespaces@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "zarn plugin: lists the Kubernetes namespaces you may use")
# The first line of the package's description is the summary above; this is the text after it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "namespaces asks the Supervisor of the current zarn context which namespaces you may use, \
prints them as a list, a table, JSON or YAML, and adds one kubeconfig context per namespace. \
Completion scripts for bash, zsh and fish are included.")
set(CPACK_DEBIAN_PACKAGE_SECTION "admin")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake")
# The file libcurl's development link points to: the shared library of the run-time package.
set(NAMESPACES_CURL_LIBRARY "")
if(CURL_LIBRARIES)
  list(GET CURL_LIBRARIES 0 curlLink)
  file(REAL_PATH "${curlLink}" NAMESPACES_CURL_LIBRARY)
endif()
configure_file(cmake/CPackProjectConfig.cmake.in CPackProjectConfig.cmake.gen @ONLY)
file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake"
     INPUT "${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake.gen")
include(CPack)
