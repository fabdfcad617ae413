# The window's pure logic: catalogues, the parameter table and snapshot files,
# entry rules, knob calibration and the supervisor passwords. No widgets, so
# tests call it without a window.
add_library(quorvel_console_logic STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/catalogues.h ${CMAKE_CURRENT_SOURCE_DIR}/catalogues.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/entryrules.h ${CMAKE_CURRENT_SOURCE_DIR}/entryrules.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/calibration.h ${CMAKE_CURRENT_SOURCE_DIR}/calibration.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/access.h ${CMAKE_CURRENT_SOURCE_DIR}/access.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pbkdf2.h ${CMAKE_CURRENT_SOURCE_DIR}/pbkdf2.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/parametertable.h ${CMAKE_CURRENT_SOURCE_DIR}/parametertable.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/snapshotfile.h ${CMAKE_CURRENT_SOURCE_DIR}/snapshotfile.cpp)
# The password derivation is our own on QtCore's SHA-256: QtNetwork's would
# bring that library and Kerberos into every start of the program.
target_link_libraries(quorvel_console_logic PUBLIC quorvel_wire Qt5::Core)
