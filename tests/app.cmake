quorvel_add_test(NAME test_startup SOURCES test_startup.cpp LIBS quorvel_ui)
quorvel_add_test(NAME test_window_frame SOURCES test_window_frame.cpp LIBS quorvel_window_fixture)
quorvel_add_test(NAME test_program SOURCES test_program.cpp LIBS Qt5::Core)
add_dependencies(test_program quorvel-gui)
