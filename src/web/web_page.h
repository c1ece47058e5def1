// What the game asks of the page around its canvas (page.cpp, pre.js).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lb::web {

inline constexpr const char* content_root = "/content";   // the boot bundle, songs added as they arrive
inline constexpr const char* save_root = "/save";         // IndexedDB-backed, mounted and loaded before main()

bool query_flag(std::string_view name);           // ?name or ?name=1 in the page's address
std::string query_value(std::string_view name);   // ?name=value, empty when absent
double output_latency();                          // seconds the audio context adds after our buffer
bool content_ready(std::string_view relative);    // false while a song's files are still being fetched
bool saves_persist();                             // the browser granted persistent storage
bool touch_screen();                              // the page's main pointer is a finger
bool first_tab();                                 // no other tab of the game holds the saves
void sync_saves(uint64_t covers);                 // write the save folder through to IndexedDB; the page
                                                  // calls lb_web_saves_synced(covers) when it is there
void keep_journal(const std::string& text);       // synchronously into localStorage ("" clears it)
std::string journal_text();                       // what the last run's journal still holds
void mark_read_only();                            // the page's lasting "read-only" mark
void started();                                   // the first frame is on its way: hide the loading card
void record_hit(double error_ms);                 // a judged hit's error (?hits, for the benchmark)
void frame_done(double work_ms);                  // once a frame, with the time it took (figures for tests)
void fatal(const std::string& message);           // shown on the page instead of the game

}  // namespace lb::web
