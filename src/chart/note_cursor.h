// Where a scheduler stands in its chart: the chart it plays and the index of
// its next note to spawn. Both schedulers keep these two as fields of their
// own (the scene and the continue snapshot set them by name); the cursor is
// the one piece of code that walks them.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "chart/music_story.h"

namespace lb {

class NoteCursor {
public:
    NoteCursor(std::shared_ptr<Music_Story>& chart, int32_t& next) : chart_(chart), next_(next) {}

    static int32_t length(const std::shared_ptr<Music_Story>& chart) {
        return chart ? static_cast<int32_t>(chart->notes.size()) : 0;
    }
    bool finished() const { return next_ >= length(chart_); }
    const Music_Story::Note& note() const { return chart_->notes[static_cast<size_t>(next_)]; }
    // Past the note just spawned; true when that was the chart's last.
    bool step() {
        ++next_;
        return finished();
    }
    // Another chart from its first note: a story level's next track.
    void start(std::shared_ptr<Music_Story> chart) {
        chart_ = std::move(chart);
        next_ = 0;
    }
    // A continue snapshot's place; a damaged negative one starts over.
    void resume_at(int32_t index) { next_ = index < 0 ? 0 : index; }

private:
    std::shared_ptr<Music_Story>& chart_;
    int32_t& next_;
};

}  // namespace lb
