# The Debian package: `cmake --build build --target package` (make package) writes
# fylex_<version>_amd64.deb into the build folder. Its dependencies are computed from the installed
# binaries by dpkg-shlibdeps; the binaries are stripped, the files owned by root.
set(FYLEX_PACKAGE_MAINTAINER "Fylex developers <fylex-devel@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fylex)
set(CPACK_PACKAGE_VENDOR "The Fylex developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for bulletin board system file listings")
set(CPACK_PACKAGE_DESCRIPTION
    "Fylex shows the plain-text file listings of bulletin board systems and
shareware CD-ROMs one row per file entry, shows an entry in full and
searches a whole listing for a text. It keeps an index file beside each
listing, so that a listing of up to 2 GiB opens at once the next time.
.
The package holds the desktop viewer fylex and zvx, its command-line
companion, which indexes, checks, searches and prints listings in
scripts and shares the viewer's index files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${FYLEX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
