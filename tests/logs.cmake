# Session log and diagnostic log: record format, rotation, repeats and floods folded into summaries.
quorvel_add_test(NAME test_sessionlog SOURCES test_sessionlog.cpp LIBS quorvel_logs)
quorvel_add_test(NAME test_debuglog SOURCES test_debuglog.cpp LIBS quorvel_logs TIMEOUT 180)
quorvel_add_test(NAME test_logflood SOURCES test_logflood.cpp ptypair.h ptypair.cpp LIBS quorvel_logs quorvel_serial quorvel_settings)
