# Saved progress: the in-memory store (headless runner, fallback) and the
# SQLite file store. Neither needs SDL, so both build without the desktop game.
# The in-memory store is part of the engine; this name stays for the store's users.
add_library(lb_memory_store INTERFACE)
target_link_libraries(lb_memory_store INTERFACE lb_engine)

add_library(lb_sqlite_store STATIC
  ${CMAKE_CURRENT_LIST_DIR}/sqlite_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_dir.cpp)
target_include_directories(lb_sqlite_store PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(lb_sqlite_store PUBLIC lb_memory_store PkgConfig::SQLITE3)
