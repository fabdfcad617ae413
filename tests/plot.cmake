# The status history and CSV recording, the live plot window.
quorvel_add_test(NAME test_plotwindow SOURCES test_plotwindow.cpp LIBS quorvel_ui)
