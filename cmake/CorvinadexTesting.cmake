# Helpers for the test tree.
#   cvx_add_gtest(NAME name SOURCES ... LIBS ... [GUI] [LABELS ...] [TIMEOUT s])
# Non-GUI suites are split into one CTest test per GoogleTest case; GUI suites run as one
# CTest test under a private Xvfb (tests/run-under-xvfb.sh).
include(GoogleTest)
find_package(GTest REQUIRED)

# Sanitizer builds: third-party leaks are suppressed so that our own stay visible.
set(CVX_TEST_ENVIRONMENT "")
if(CORVINADEX_SANITIZE)
  set(CVX_TEST_ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan-thirdparty.supp:print_suppressions=0")
endif()

function(cvx_add_gtest)
  cmake_parse_arguments(T "GUI" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${T_NAME} PRIVATE
    CVX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" CVX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(T_GUI)
    add_test(NAME ${T_NAME}
      COMMAND ${PROJECT_SOURCE_DIR}/tests/run-under-xvfb.sh $<TARGET_FILE:${T_NAME}>)
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "gui;${T_LABELS}")
    if(CVX_TEST_ENVIRONMENT)
      set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${CVX_TEST_ENVIRONMENT}")
    endif()
  else()
    set(environment "")
    if(CVX_TEST_ENVIRONMENT)
      set(environment ENVIRONMENT "${CVX_TEST_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}" ${environment})
  endif()
endfunction()
