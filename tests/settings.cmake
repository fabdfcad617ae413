quorvel_add_test(NAME test_settings SOURCES test_settings.cpp LIBS quorvel_settings)
