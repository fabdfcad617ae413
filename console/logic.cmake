# The window's pure logic: catalogues, entry rules, knob calibration and the
# supervisor passwords. No widgets, so tests call it without a window.
find_package(Qt5 5.15 REQUIRED COMPONENTS Network)
add_library(quorvel_console_logic STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/catalogues.h ${CMAKE_CURRENT_SOURCE_DIR}/catalogues.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/entryrules.h ${CMAKE_CURRENT_SOURCE_DIR}/entryrules.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/calibration.h ${CMAKE_CURRENT_SOURCE_DIR}/calibration.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/access.h ${CMAKE_CURRENT_SOURCE_DIR}/access.cpp)
# QPasswordDigestor lives in QtNetwork.
target_link_libraries(quorvel_console_logic PUBLIC quorvel_wire Qt5::Core PRIVATE Qt5::Network)
