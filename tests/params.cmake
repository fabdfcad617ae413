# Parameter catalogues, snapshot files, entry rules, knob calibration and
# supervisor passwords.
quorvel_add_test(NAME test_catalogues SOURCES test_catalogues.cpp LIBS quorvel_console_logic)
quorvel_add_test(NAME test_snapshotfile SOURCES test_snapshotfile.cpp LIBS quorvel_console_logic)
quorvel_add_test(NAME test_entryrules SOURCES test_entryrules.cpp LIBS quorvel_console_logic)
quorvel_add_test(NAME test_calibration SOURCES test_calibration.cpp LIBS quorvel_console_logic)
quorvel_add_test(NAME test_access SOURCES test_access.cpp LIBS quorvel_console_logic)
# The library scanned for the password words.
target_compile_definitions(test_access PRIVATE
  QUORVEL_CONSOLE_LOGIC_LIB="$<TARGET_FILE:quorvel_console_logic>")
