# mv2_add_test(<name> SOURCES <files...> LIBS <targets...> [ENV <VAR=value...>])
# Builds one GoogleTest program with the shared test main and registers it with CTest.
# A test that links mv2_paced_clock runs alone (RUN_SERIAL).
# Every test gets a fresh temporary data root from the shared main, so tests never
# touch the user's own settings.
function(mv2_add_test name)
  if(NOT MV2_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE mv2_testing ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set(env "ALSOFT_DRIVERS=null" "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0" "UBSAN_OPTIONS=print_stacktrace=1")
  list(APPEND env ${T_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
  # Tests on the paced clock wait for simulated machines in real time; they run alone.
  if("mv2_paced_clock" IN_LIST T_LIBS)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# mv2_add_bench(<name> SOURCES <files...> LIBS <targets...>)
function(mv2_add_bench name)
  if(NOT MV2_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark benchmark::benchmark_main ${B_LIBS})
endfunction()
