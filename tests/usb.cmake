# The USB bulk channel, linked against the libusb stand-in.
quorvel_add_test(NAME test_usb SOURCES test_usb.cpp LIBS quorvel_usb quorvel_settings USB fake TIMEOUT 300)
