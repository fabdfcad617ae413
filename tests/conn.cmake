# The window's connection control, incoming dispatch and status panel, against
# the simulated controller on a pseudo-terminal and in offline mode.
quorvel_add_test(NAME test_connection SOURCES test_connection.cpp ptypair.h ptypair.cpp LIBS quorvel_window_fixture TIMEOUT 900)
quorvel_add_test(NAME test_dispatch SOURCES test_dispatch.cpp LIBS quorvel_window_fixture TIMEOUT 600)
quorvel_add_test(NAME test_connection_usb SOURCES test_connection_usb.cpp LIBS quorvel_window_fixture USB fake TIMEOUT 600)
quorvel_add_test(NAME test_window_cutshort SOURCES test_window_cutshort.cpp LIBS quorvel_window_fixture TIMEOUT 600)
