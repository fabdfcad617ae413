# The unit's DFU boot loader (sim/bootloader): its state machine driven
# directly, the real dfu-util against the libusb stand-in, and quorvel-sim
# through a whole firmware update. Sources live in tests/bootloader/.
set(DFU_STANDIN_BIN ${CMAKE_BINARY_DIR}/dfu-standin/bin)

quorvel_add_test(NAME test_dfubootloader SOURCES bootloader/test_dfubootloader.cpp LIBS quorvel_bootloader)

quorvel_add_test(NAME test_dfuutil_standin SOURCES bootloader/test_dfuutil_standin.cpp bootloader/dfuutilrun.h
  LIBS quorvel_bootloader Qt5::Core)
target_compile_definitions(test_dfuutil_standin PRIVATE DFU_STANDIN_BIN="${DFU_STANDIN_BIN}")
add_dependencies(test_dfuutil_standin dfu-standin)

quorvel_add_test(NAME test_sim_bootloader SOURCES bootloader/test_sim_bootloader.cpp bootloader/dfuutilrun.h
  LIBS quorvel_sim)
target_compile_definitions(test_sim_bootloader PRIVATE DFU_STANDIN_BIN="${DFU_STANDIN_BIN}")
add_dependencies(test_sim_bootloader dfu-standin quorvel-sim)
