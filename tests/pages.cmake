# The parameter pages, knob calibration and supervisor access of the window,
# against the simulated controller.
quorvel_add_test(NAME test_parameter_pages SOURCES test_parameter_pages.cpp LIBS quorvel_window_fixture TIMEOUT 900)
quorvel_add_test(NAME test_calibration_page SOURCES test_calibration_page.cpp LIBS quorvel_window_fixture TIMEOUT 600)
quorvel_add_test(NAME test_access_page SOURCES test_access_page.cpp LIBS quorvel_window_fixture TIMEOUT 600)
