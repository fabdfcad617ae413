# Serial channel: frame cutting, the channel over a real pseudo-terminal, the port watcher.
quorvel_add_test(NAME test_framecutter SOURCES test_framecutter.cpp LIBS quorvel_serial)
quorvel_add_test(NAME test_vcom SOURCES test_vcom.cpp ptypair.h ptypair.cpp LIBS quorvel_serial quorvel_settings TIMEOUT 600)
quorvel_add_test(NAME test_portwatcher SOURCES test_portwatcher.cpp LIBS quorvel_serial)
