// The timeline both schedulers walk: each note leaves the start line at its
// spawn time (flight::spawn_time). Until the music reaches it the scheduler sleeps
// and the clock wakes it (Delay_Ended); the chart's last note spawned ends
// the phrase. The running and ended flags stay fields of each scheduler (the
// scene, the snapshot and the tests set them by name); this is the one piece
// of code that moves them. The pool helpers below are the schedulers'
// shared bookkeeping of which arrows are in flight.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "chart/note_cursor.h"
#include "platform/log.h"

namespace lb {

class NoteTimeline {
public:
    NoteTimeline(NoteCursor cursor, bool& running, bool& ended)
        : cursor_(cursor), running_(running), ended_(ended) {}

    // The next note, due to leave the start line at `spawn_time`: spawned at
    // once when that is the chart's zero, else `wait(spawn_time)` asks the
    // clock for a wake-up and the scheduler sleeps until then.
    template <class Spawn, class Wait>
    void look_ahead(float spawn_time, Spawn&& spawn, Wait&& wait) {
        if (spawn_time != 0.0f) {
            wait(spawn_time);
            running_ = false;
            return;
        }
        spawn_next(spawn);
    }
    // The clock reached the spawn time asked for.
    template <class Spawn>
    void wake(Spawn&& spawn) {
        running_ = true;
        if (!cursor_.finished()) spawn_next(spawn);
    }
    template <class Spawn>
    void spawn_next(Spawn&& spawn) {
        spawn();
        if (cursor_.step()) end();
    }
    void end() {
        running_ = false;
        ended_ = true;
    }

private:
    NoteCursor cursor_;
    bool& running_;
    bool& ended_;
};

namespace pool {

// Busy flags, one per pooled arrow (1 in flight). The highest free index, or
// -1 with `exhausted` logged.
inline int32_t take_slot(const std::vector<int32_t>& busy, std::string_view exhausted) {
    int32_t slot = -1;
    for (size_t i = 0; i < busy.size(); ++i)
        if (busy[i] == 0) slot = static_cast<int32_t>(i);
    if (slot < 0) log_error(exhausted);
    return slot;
}

// An index from an arrow that may not be of this pool is ignored.
inline void free_slot(std::vector<int32_t>& busy, int32_t index) {
    if (index >= 0 && static_cast<size_t>(index) < busy.size()) busy[static_cast<size_t>(index)] = 0;
}

template <class Lane>
int32_t in_flight(const Lane& left, const Lane& down, const Lane& up, const Lane& right) {
    return static_cast<int32_t>(up.size() + down.size() + left.size() + right.size());
}

}  // namespace pool
}  // namespace lb
