# The window's firmware download page against the simulated controller, with a
# stand-in dfu-util written by the test and the system's dfu-suffix.
quorvel_add_test(NAME test_firmware_page SOURCES test_firmware_page.cpp
  LIBS quorvel_window_fixture quorvel_firmware TIMEOUT 900)
