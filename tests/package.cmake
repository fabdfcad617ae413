# The Debian package: built by cpack from this build, unpacked, checked and started.
quorvel_add_test(NAME test_package SOURCES test_package.cpp LIBS Qt5::Gui TIMEOUT 600)
add_dependencies(test_package quorvel-gui quorvel-cli)
target_compile_definitions(test_package PRIVATE
  QUORVEL_CPACK="${CMAKE_CPACK_COMMAND}"
  QUORVEL_CMAKE="${CMAKE_COMMAND}"
  QUORVEL_CPACK_CONFIG="${CMAKE_BINARY_DIR}/CPackConfig.cmake"
  QUORVEL_BUILD_DIR="${CMAKE_BINARY_DIR}"
  QUORVEL_VERSION="${PROJECT_VERSION}"
  QUORVEL_PACKAGE_VERSION="${QUORVEL_PACKAGE_VERSION}"
  QUORVEL_DFU_STANDIN_INSTALL_DIR="${QUORVEL_DFU_STANDIN_INSTALL_DIR}")
