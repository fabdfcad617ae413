# Staging step of cpack: installs the Runtime component of the build as it
# stands, under the package's prefix (cpack sets DESTDIR to its staging tree).
# Going through the build tree's own install project instead would first make
# its "preinstall" target, which builds every target of the tree.
set(CMAKE_INSTALL_PREFIX "${CPACK_PACKAGING_INSTALL_PREFIX}")
set(CMAKE_INSTALL_COMPONENT Runtime)
if(CPACK_STRIP_FILES)
  set(CMAKE_INSTALL_DO_STRIP 1)
endif()
include("${CPACK_QUORVEL_BUILD_DIR}/cmake_install.cmake")
