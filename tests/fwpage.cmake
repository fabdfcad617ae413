# The window's firmware procedure against the simulated controller and its
# simulated boot loader, with the system's dfu-suffix and dfu-util.
quorvel_add_test(NAME test_firmware_page SOURCES test_firmware_page.cpp
  LIBS quorvel_window_fixture quorvel_firmware quorvel_sim TIMEOUT 900)
target_compile_definitions(test_firmware_page PRIVATE DFU_STANDIN_BIN="${CMAKE_BINARY_DIR}/dfu-standin/bin")
add_dependencies(test_firmware_page dfu-standin)
