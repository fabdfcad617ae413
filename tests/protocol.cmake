# Wire frame, command handler, receive assembly and the communication manager.
quorvel_add_test(NAME test_frame SOURCES test_frame.cpp LIBS quorvel_wire)
quorvel_add_test(NAME test_cmdhandler SOURCES test_cmdhandler.cpp LIBS quorvel_cmdhandler)
quorvel_add_test(NAME test_rxassembler SOURCES test_rxassembler.cpp LIBS quorvel_protocol)
quorvel_add_test(NAME test_manager SOURCES test_manager.cpp LIBS quorvel_protocol quorvel_sim USB fake)
