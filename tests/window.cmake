# The fixture shared by the tests that run the whole window against the simulated controller.
add_library(quorvel_window_fixture STATIC windowfixture.h windowfixture.cpp)
target_link_libraries(quorvel_window_fixture PUBLIC quorvel_ui Qt5::Test)
target_include_directories(quorvel_window_fixture PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
