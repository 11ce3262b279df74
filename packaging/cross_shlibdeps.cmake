# Read by CPack as it starts, for a package built for another machine (CPACK_PROJECT_CONFIG_FILE):
# dpkg-shlibdeps, which CPack runs, takes the machine from DEB_HOST_ARCH and the packages it looks
# the libraries up in from DPKG_ADMINDIR, the sysroot's database.
set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
set(ENV{DPKG_ADMINDIR} ${CPACK_PELMORA_DPKG_ADMINDIR})
