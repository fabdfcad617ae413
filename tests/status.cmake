# Status record and version decoding, the status bars and knob, the GUI refresh thread.
quorvel_add_test(NAME test_statusrecord SOURCES test_statusrecord.cpp LIBS quorvel_console_core)
quorvel_add_test(NAME test_versiontext SOURCES test_versiontext.cpp LIBS quorvel_console_core)
quorvel_add_test(NAME test_widgets SOURCES test_widgets.cpp LIBS quorvel_ui)
quorvel_add_test(NAME test_guiupdatethread SOURCES test_guiupdatethread.cpp LIBS quorvel_ui TIMEOUT 120)
quorvel_add_test(NAME test_statusrecording SOURCES test_statusrecording.cpp LIBS quorvel_console_core)
