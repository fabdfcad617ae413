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

# The firmware soak: bin/quorvel-firmware-soak runs whole firmware transactions
# of the window (in its own process) against the simulated unit and its boot
# loader, through the real dfu-util and the stand-in, with the boot loader's
# faults cycling (scripts/firmware-soak.sh runs 50). The suite runs every fault
# class once and fails on a wrong verdict, a hang, or a unit left without firmware.
add_executable(quorvel-firmware-soak
  soak/firmwaresoakmain.cpp
  soak/firmwarecycle.h soak/firmwarecycle.cpp
  soak/firmwaresoak.h soak/firmwaresoak.cpp)
target_link_libraries(quorvel-firmware-soak PRIVATE quorvel_window_fixture quorvel_sim usb_real)
target_include_directories(quorvel-firmware-soak PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(quorvel-firmware-soak PRIVATE DFU_STANDIN_BIN="${CMAKE_BINARY_DIR}/dfu-standin/bin")
add_dependencies(quorvel-firmware-soak dfu-standin)

set(firmware_soak_scratch ${CMAKE_CURRENT_BINARY_DIR}/run/firmware_soak_short)
add_test(NAME firmware_soak_short
  COMMAND ${CMAKE_COMMAND} -E env ${QUORVEL_SAN_ENV}
    $<TARGET_FILE:quorvel-firmware-soak> --transactions 10 --workdir ${firmware_soak_scratch}
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/run)
set_tests_properties(firmware_soak_short PROPERTIES TIMEOUT 1200 LABELS soak)

quorvel_add_test(NAME test_firmwarecycle SOURCES soak/test_firmwarecycle.cpp soak/firmwarecycle.h soak/firmwarecycle.cpp
  LIBS quorvel_bootloader Qt5::Core)
