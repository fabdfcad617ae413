# scripts/setup.sh where it cannot install: no root, no sudo.
quorvel_add_test(NAME test_setup SOURCES test_setup.cpp LIBS Qt5::Core)
