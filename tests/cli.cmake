# quorvel-cli: its pure units, and the program run as a process against
# quorvel-sim on a pseudo-terminal and in offline mode.
quorvel_add_test(NAME test_cli_options SOURCES cli/test_options.cpp LIBS quorvel_cli)

add_library(cli_runner STATIC cli/clirunner.h cli/clirunner.cpp)
target_link_libraries(cli_runner PUBLIC Qt5::Core)

function(quorvel_add_cli_test name source)
  quorvel_add_test(NAME ${name} SOURCES ${source} LIBS cli_runner ${ARGN} TIMEOUT 300)
  add_dependencies(${name} quorvel-cli quorvel-sim)
endfunction()

quorvel_add_cli_test(test_cli_main cli/test_main.cpp)
quorvel_add_cli_test(test_cli_info cli/commands/test_info.cpp)
quorvel_add_test(NAME test_cli_parameterentry SOURCES cli/test_parameterentry.cpp LIBS quorvel_cli)
quorvel_add_cli_test(test_cli_params cli/commands/test_params.cpp)
quorvel_add_cli_test(test_cli_status cli/commands/test_status.cpp quorvel_console_core Qt5::Gui)
quorvel_add_test(NAME test_cli_portlisting SOURCES cli/test_portlisting.cpp LIBS quorvel_cli)
quorvel_add_cli_test(test_cli_calibrateknob cli/commands/test_calibrateknob.cpp)
quorvel_add_test(NAME test_cli_reportcontents SOURCES cli/test_reportcontents.cpp LIBS quorvel_cli)
quorvel_add_cli_test(test_cli_report cli/commands/test_report.cpp)
# firmware: through quorvel-sim's boot loader with the real dfu-util and the stand-in.
quorvel_add_cli_test(test_cli_firmware cli/commands/test_firmware.cpp quorvel_bootloader)
target_compile_definitions(test_cli_firmware PRIVATE DFU_STANDIN_BIN="${CMAKE_BINARY_DIR}/dfu-standin/bin")
add_dependencies(test_cli_firmware dfu-standin)
