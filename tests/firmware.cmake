# Firmware download core: DFU suffix stage and download worker.
# They run the real dfu-suffix and dfu-util and stand-ins written at run time.
quorvel_add_test(NAME test_dfusuffix SOURCES test_dfusuffix.cpp LIBS quorvel_firmware)
quorvel_add_test(NAME test_dfuverdict SOURCES test_dfuverdict.cpp LIBS quorvel_firmware)
quorvel_add_test(NAME test_fwdlthread SOURCES test_fwdlthread.cpp LIBS quorvel_firmware quorvel_bootloader)
target_compile_definitions(test_fwdlthread PRIVATE DFU_STANDIN_BIN="${CMAKE_BINARY_DIR}/dfu-standin/bin")
add_dependencies(test_fwdlthread dfu-standin)
quorvel_add_test(NAME test_dfuprogress SOURCES firmware/test_dfuprogress.cpp LIBS quorvel_firmware)
