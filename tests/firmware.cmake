# Firmware download core: DFU suffix stage and download worker.
# They run the real dfu-suffix and dfu-util and stand-ins written at run time.
quorvel_add_test(NAME test_dfusuffix SOURCES test_dfusuffix.cpp LIBS quorvel_firmware)
quorvel_add_test(NAME test_dfuverdict SOURCES test_dfuverdict.cpp LIBS quorvel_firmware)
quorvel_add_test(NAME test_fwdlthread SOURCES test_fwdlthread.cpp LIBS quorvel_firmware quorvel_bootloader)
target_compile_definitions(test_fwdlthread PRIVATE DFU_STANDIN_BIN="${CMAKE_BINARY_DIR}/dfu-standin/bin")
add_dependencies(test_fwdlthread dfu-standin)

# The whole transaction without a window (the command line's link), against
# the simulated unit and its boot loader through the real dfu-util.
quorvel_add_test(NAME test_firmwaretransaction SOURCES firmware/test_firmwaretransaction.cpp
  LIBS quorvel_unitlink quorvel_sim TIMEOUT 600)
target_compile_definitions(test_firmwaretransaction PRIVATE DFU_STANDIN_BIN="${CMAKE_BINARY_DIR}/dfu-standin/bin")
add_dependencies(test_firmwaretransaction dfu-standin)
quorvel_add_test(NAME test_dfuprogress SOURCES firmware/test_dfuprogress.cpp LIBS quorvel_firmware)
