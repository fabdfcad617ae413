# The settings dialog, language selection and the translation catalogues.
quorvel_add_test(NAME test_settingsdialog
  SOURCES test_settingsdialog.cpp dialoganswers.h ptypair.h ptypair.cpp LIBS quorvel_ui)
quorvel_add_test(NAME test_language SOURCES test_language.cpp dialoganswers.h LIBS quorvel_ui)
# The test refreshes copies of the catalogues from the code with this lupdate.
target_compile_definitions(test_language PRIVATE QUORVEL_LUPDATE="$<TARGET_FILE:Qt5::lupdate>")
