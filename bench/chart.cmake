# Chart side of a dense song (chart owner). Counting stand-ins replace the
# match components; the music is the generated test click track.
if(TARGET lb_chart)
  add_executable(chart_bench chart_bench.cpp $<TARGET_OBJECTS:lb_alloc_counter>)
  target_include_directories(chart_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(chart_bench PRIVATE lb_chart lb_headless benchmark::benchmark)
  target_compile_definitions(chart_bench PRIVATE LB_TEST_CONTENT="${CMAKE_BINARY_DIR}/testdata/content")
  if(TARGET lb_test_content)
    add_dependencies(chart_bench lb_test_content)
  endif()
endif()
