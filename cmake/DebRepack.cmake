# Run by cpack after it has made the Debian package (CPACK_POST_BUILD_SCRIPTS). The package is
# unpacked and packed again by dpkg-deb, as Debian's own tools make packages: entries in name
# order, owned by root, the archive's time and every file's time the release time
# (CPACK_NAMESPACES_SOURCE_DATE_EPOCH). Building one revision then gives the same bytes wherever
# and whenever it is built.
find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG_DEB)
  message(FATAL_ERROR "packaging needs dpkg-deb (dpkg)")
endif()
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${DPKG_DEB} --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  # Files older than the release time (a configured file left as it was) keep their time through
  # dpkg-deb: every file takes the release time.
  execute_process(COMMAND find "${tree}" -exec touch --no-dereference
                          --date=@${CPACK_NAMESPACES_SOURCE_DATE_EPOCH} {} +
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env
                          SOURCE_DATE_EPOCH=${CPACK_NAMESPACES_SOURCE_DATE_EPOCH}
                          ${DPKG_DEB} --root-owner-group --build "${tree}" "${deb}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
