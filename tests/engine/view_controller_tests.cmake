# The engine's app loading, run against small libraries of our own in the place of
# data/app.so: one with the entry (fixture_data/app.so), one without (no_entry_data/app.so).
# Host tests use them too.
add_library(tavro_fixture_app SHARED fixture_app.cpp)
target_link_libraries(tavro_fixture_app PRIVATE fenra_engine)
set_target_properties(tavro_fixture_app PROPERTIES PREFIX "" OUTPUT_NAME app
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fixture_data)
add_library(tavro_fixture_no_entry SHARED fixture_no_entry.cpp)
set_target_properties(tavro_fixture_no_entry PROPERTIES PREFIX "" OUTPUT_NAME app
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/no_entry_data)
set(TAVRO_FIXTURE_DATA ${CMAKE_CURRENT_BINARY_DIR}/fixture_data CACHE INTERNAL "")
set(TAVRO_NO_ENTRY_DATA ${CMAKE_CURRENT_BINARY_DIR}/no_entry_data CACHE INTERNAL "")

tavro_add_test(tst_view_controller SOURCES tst_view_controller.cpp LIBS fenra_engine Qt6::Quick)
add_dependencies(tst_view_controller tavro_fixture_app tavro_fixture_no_entry)
target_compile_definitions(tst_view_controller PRIVATE
  FIXTURE_DATA="${TAVRO_FIXTURE_DATA}" NO_ENTRY_DATA="${TAVRO_NO_ENTRY_DATA}")
