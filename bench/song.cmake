# A real song of the game: frame cost, drawing, allocations, async load.
if(TARGET lb_menu_scenes AND TARGET lb_autoplay AND TARGET lb_scripted_services AND TARGET lb_render)
  add_executable(song_bench song_bench.cpp $<TARGET_OBJECTS:lb_alloc_counter>)
  target_include_directories(song_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(song_bench PRIVATE lb_menu_scenes lb_autoplay lb_scripted_services lb_render lb_headless
                        benchmark::benchmark)
endif()

# The chart clock on the SDL audio path (dummy or disk driver).
if(TARGET lb_desktop AND TARGET lb_menu_scenes AND TARGET lb_autoplay AND TARGET lb_scripted_services)
  add_executable(audio_clock_bench audio_clock_bench.cpp)
  target_link_libraries(audio_clock_bench PRIVATE lb_desktop lb_menu_scenes lb_autoplay lb_scripted_services)
endif()

# Preloaded into lanebeat by startup/first_frame.py: stops it at the start
# screen's first frame.
if(TARGET lanebeat)
  add_library(first_frame_shim MODULE startup/first_frame_shim.c)
  set_target_properties(first_frame_shim PROPERTIES PREFIX "")
  target_link_libraries(first_frame_shim PRIVATE ${CMAKE_DL_LIBS})
endif()
