# The simulated controller: pure logic, the pseudo-terminal server and the program.
quorvel_add_test(NAME test_sim SOURCES test_sim.cpp LIBS quorvel_sim TIMEOUT 300)
add_dependencies(test_sim quorvel-sim)
