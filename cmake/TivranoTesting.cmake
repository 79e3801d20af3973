# Test helpers: one executable per unit, registered with ctest.
find_package(GTest REQUIRED)
include(GoogleTest)

set(TIVRANO_TEST_DEFINES
    TIVRANO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TIVRANO_SAMPLES_DIR="${CMAKE_SOURCE_DIR}/samples"
    TIVRANO_SHARED_SAMPLES="${TIVRANO_SHARED_SAMPLES}")

# tivrano_add_gtest(<name> SOURCES <files...> LIBS <targets...>)
function(tivrano_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE ${TIVRANO_TEST_DEFINES})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# tivrano_add_qtest(<name> SOURCES <files...> LIBS <targets...>): a QtTest executable,
# run offscreen.
function(tivrano_add_qtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test)
  target_compile_definitions(${name} PRIVATE ${TIVRANO_TEST_DEFINES})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
