# The main window and settings dialog forms, and the compiled-in pictures.
quorvel_add_test(NAME test_forms SOURCES test_forms.cpp LIBS quorvel_ui)
# The test builds the forms itself, so it checks them exactly as uic generates them.
set_target_properties(test_forms PROPERTIES
  AUTOUIC ON
  AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/forms)
