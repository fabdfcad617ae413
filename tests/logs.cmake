quorvel_add_test(NAME test_sessionlog SOURCES test_sessionlog.cpp LIBS quorvel_logs)
quorvel_add_test(NAME test_debuglog SOURCES test_debuglog.cpp LIBS quorvel_logs TIMEOUT 180)
