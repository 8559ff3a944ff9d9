# What `cmake --install` puts where, and the packages that CPack makes of
# it: a Debian package on Linux, a zip on Windows.
include(GNUInstallDirs)
decrush_package_needs($<TARGET_FILE:decrush>)

# The manual, with the project's version.
configure_file(doc/decrush.1 ${PROJECT_BINARY_DIR}/doc/versioned/decrush.1 @ONLY)

if(WIN32)
  # The zip holds decrush.exe with a README.txt for Windows users and
  # LICENSE.txt beside it, as text with CR LF line ends, and the manual
  # rendered as HTML, since Windows has no man.
  install(TARGETS decrush RUNTIME DESTINATION .)
  configure_file(packaging/windows/README.txt ${PROJECT_BINARY_DIR}/doc/README.lf @ONLY)
  file(READ ${PROJECT_BINARY_DIR}/doc/README.lf readme)
  decrush_write_crlf(${PROJECT_BINARY_DIR}/doc/README.txt "${readme}")
  file(READ LICENSE license)
  decrush_write_crlf(${PROJECT_BINARY_DIR}/doc/LICENSE.txt "${license}")
  install(FILES ${PROJECT_BINARY_DIR}/doc/README.txt ${PROJECT_BINARY_DIR}/doc/LICENSE.txt
          DESTINATION .)
  find_program(DECRUSH_MANDOC mandoc)
  if(DECRUSH_MANDOC)
    add_custom_command(
      OUTPUT ${PROJECT_BINARY_DIR}/doc/decrush.html
      COMMAND ${DECRUSH_MANDOC} -T html ${PROJECT_BINARY_DIR}/doc/versioned/decrush.1
              > ${PROJECT_BINARY_DIR}/doc/decrush.html
      DEPENDS ${PROJECT_BINARY_DIR}/doc/versioned/decrush.1
      VERBATIM)
    add_custom_target(manual ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/decrush.html)
    install(FILES ${PROJECT_BINARY_DIR}/doc/decrush.html DESTINATION .)
  else()
    # The zip promises its manual: it is never made without it.
    message(STATUS "mandoc not found: the tests build, but the Windows zip, which needs its manual, will not (on Debian: apt-get install mandoc)")
    install(CODE "message(FATAL_ERROR \"the Windows zip needs its manual, decrush.html, which mandoc makes: apt-get install mandoc, then configure again\")")
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  install(TARGETS decrush RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The manual and the changelog go compressed, without a time stamp in
  # the compressed form, as Debian asks; man reads either form.
  set(compressed)
  foreach(file ${PROJECT_BINARY_DIR}/doc/versioned/decrush.1
          ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
    get_filename_component(name ${file} NAME)
    add_custom_command(
      OUTPUT ${PROJECT_BINARY_DIR}/doc/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${file} ${PROJECT_BINARY_DIR}/doc/${name}
      COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/doc/${name}
      DEPENDS ${file}
      VERBATIM)
    list(APPEND compressed ${PROJECT_BINARY_DIR}/doc/${name}.gz)
  endforeach()
  add_custom_target(docs ALL DEPENDS ${compressed})
  install(FILES ${PROJECT_BINARY_DIR}/doc/decrush.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The package's README, written for its users.
  configure_file(packaging/debian/README ${PROJECT_BINARY_DIR}/doc/README COPYONLY)
  install(FILES ${PROJECT_BINARY_DIR}/doc/README LICENSE packaging/debian/copyright
          ${PROJECT_BINARY_DIR}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()

set(CPACK_PACKAGE_NAME decrush)
set(CPACK_PACKAGE_VENDOR "the decrush authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(DECRUSH_DEBIAN_ARCHITECTURE)
  # A cross build: dpkg-shlibdeps would name the cross toolchain's library
  # packages, so the dependencies are given, as shlibdeps finds them for
  # the same build on amd64.
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${DECRUSH_DEBIAN_ARCHITECTURE})
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11)")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The decrush authors <decrush@example.org>")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The synopsis is the summary above; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Laser Genius, an assembler of the 1980s, saved its sources in a compressed
form: a byte with its top bit set begins a field, and the byte 0x0D ends a
line. decrush turns each such file named on its command line into a plain
text copy with the extension .ASM, every field moved to column 16, letters
lowered, top bits stripped and every line ended with CR LF, so that the
sources can be read, compared and assembled again with today's tools.")

include(CPack)
