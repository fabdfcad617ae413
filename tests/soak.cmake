# The long-run soak: bin/quorvel-soak runs the window against the simulated
# unit with its faults cycling (scripts/soak.sh runs it for minutes on end).
# The suite runs it for one minute and fails on a crash or a stuck link.
add_executable(quorvel-soak
  soak/main.cpp
  soak/faultschedule.h soak/faultschedule.cpp
  soak/windowprobe.h soak/windowprobe.cpp
  soak/soakdriver.h soak/soakdriver.cpp)
target_link_libraries(quorvel-soak PRIVATE quorvel_ui usb_real)

set(soak_scratch ${CMAKE_CURRENT_BINARY_DIR}/run/soak_one_minute)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/run)
add_test(NAME soak_one_minute
  COMMAND ${CMAKE_COMMAND} -E env ${QUORVEL_SAN_ENV}
    $<TARGET_FILE:quorvel-soak> --minutes 1 --workdir ${soak_scratch}
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/run)
set_tests_properties(soak_one_minute PROPERTIES TIMEOUT 420 LABELS soak)
