// The C++ side of the page's interface. The JavaScript lives in pre.js
// (Module.lanebeat); these are thin calls into it.
#include "web/web_page.h"

#include <emscripten.h>

#include <cstdlib>

namespace {

// clang-format off
EM_JS(char*, lb_query, (const char* name, int len), {
    const value = Module.lanebeat.query(UTF8ToString(name, len));
    if (value === null) return 0;
    const size = lengthBytesUTF8(value) + 1;
    const out = _malloc(size);
    stringToUTF8(value, out, size);
    return out;
});
EM_JS(double, lb_output_latency, (), { return Module.lanebeat.outputLatency(); });
// The length travels with the pointer because a string_view need not end in a zero byte;
// UTF8ToString stops after len bytes, or sooner at a zero.
EM_JS(int, lb_content_ready, (const char* path, int len), {
    return Module.lanebeat.contentReady(UTF8ToString(path, len)) ? 1 : 0;
});
EM_JS(int, lb_saves_persist, (), { return Module.lanebeat.persistent ? 1 : 0; });
EM_JS(int, lb_first_tab, (), { return Module.lanebeat.firstTab ? 1 : 0; });
// The media query is evaluated afresh on each call, so the answer follows a change of main pointer
// during the run.
EM_JS(int, lb_touch_screen, (), { return matchMedia('(pointer: coarse)').matches ? 1 : 0; });
EM_JS(void, lb_sync_saves, (double covers), { Module.lanebeat.syncSaves(covers); });
EM_JS(void, lb_keep_journal, (const char* text), { Module.lanebeat.keepJournal(UTF8ToString(text)); });
// The text is copied onto the C heap with one extra byte for the closing zero, and journal_text()
// frees it. There is no null case here as in lb_query, so journalText() has to answer with a
// string even when nothing is kept.
EM_JS(char*, lb_journal_text, (), {
    const value = Module.lanebeat.journalText();
    const size = lengthBytesUTF8(value) + 1;
    const out = _malloc(size);
    stringToUTF8(value, out, size);
    return out;
});
EM_JS(void, lb_mark_read_only, (), { Module.lanebeat.page().readOnly(); });
EM_JS(void, lb_started, (), { Module.lanebeat.started(); });
EM_JS(void, lb_record_hit, (double error_ms), { Module.lanebeat.hits.push(error_ms); });
EM_JS(void, lb_frame_done, (double work_ms), { Module.lanebeat.frameDone(work_ms); });
EM_JS(void, lb_fatal, (const char* text), { Module.lanebeat.fatal(UTF8ToString(text)); });
// clang-format on

}  // namespace

namespace lb::web {

std::string query_value(std::string_view name) {
    char* v = lb_query(name.data(), int(name.size()));
    if (!v) return {};
    std::string out(v);
    std::free(v);
    return out;
}

// An absent name gives a null pointer and means off, while a name without a value gives an empty
// string and means on. So ?name, ?name=1 and ?name=true switch it on; ?name=0 and ?name=yes do
// not.
bool query_flag(std::string_view name) {
    char* v = lb_query(name.data(), int(name.size()));
    if (!v) return false;
    const std::string_view s(v);
    const bool on = s.empty() || s == "1" || s == "true";
    // s is a view into this buffer, so the comparison has to be finished before the buffer is
    // freed.
    std::free(v);
    return on;
}

double output_latency() { return lb_output_latency(); }
bool content_ready(std::string_view relative) { return lb_content_ready(relative.data(), int(relative.size())) != 0; }
bool saves_persist() { return lb_saves_persist() != 0; }
bool first_tab() { return lb_first_tab() != 0; }
bool touch_screen() { return lb_touch_screen() != 0; }
// The commit number crosses as a double, which holds whole numbers exactly up to 2^53, and comes
// back the same way through lb_web_saves_synced.
void sync_saves(uint64_t covers) { lb_sync_saves(double(covers)); }
void keep_journal(const std::string& text) { lb_keep_journal(text.c_str()); }
std::string journal_text() {
    char* v = lb_journal_text();
    std::string out(v);
    std::free(v);
    return out;
}
void mark_read_only() { lb_mark_read_only(); }
void started() { lb_started(); }
void record_hit(double error_ms) { lb_record_hit(error_ms); }
void frame_done(double work_ms) { lb_frame_done(work_ms); }
void fatal(const std::string& message) { lb_fatal(message.c_str()); }

}  // namespace lb::web
