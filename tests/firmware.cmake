# Firmware download core: DFU suffix stage and download worker.
# They run the real dfu-suffix and dfu-util and stand-ins written at run time.
quorvel_add_test(NAME test_dfusuffix SOURCES test_dfusuffix.cpp LIBS quorvel_firmware)
quorvel_add_test(NAME test_fwdlthread SOURCES test_fwdlthread.cpp LIBS quorvel_firmware)
