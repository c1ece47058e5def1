# Saved progress: the in-memory store (headless runner, fallback) and the
# SQLite file store. Neither needs SDL, so both build without the desktop game.
add_library(lb_memory_store STATIC ${PROJECT_SOURCE_DIR}/src/engine/memory_store.cpp)
target_include_directories(lb_memory_store PUBLIC ${PROJECT_SOURCE_DIR}/src)

add_library(lb_sqlite_store STATIC
  ${CMAKE_CURRENT_LIST_DIR}/sqlite_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_dir.cpp)
target_include_directories(lb_sqlite_store PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(lb_sqlite_store PUBLIC lb_memory_store PkgConfig::SQLITE3)
