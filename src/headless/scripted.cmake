# Scripted stand-ins for the phone's services (tests, lanebeat-sim --ads).
add_library(lb_scripted_services STATIC ${CMAKE_CURRENT_LIST_DIR}/scripted_services.cpp)
target_include_directories(lb_scripted_services PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(lb_scripted_services PUBLIC lb_engine)
