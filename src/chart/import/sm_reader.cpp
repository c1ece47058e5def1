// .sm and .ssc: "#TAG:value;" lists. Both share the header tags and the note
// rows; .ssc puts each chart in its own block opened by #NOTEDATA, with its
// own optional timing, and adds warps and fake sections.
#include <algorithm>
#include <optional>

#include "chart/import/beat_grid.h"
#include "chart/import/chart_file.h"
#include "chart/import/text_util.h"

namespace lb::chart_import {

namespace {

// Every chart of the file failed: the first one's message stands for the file.
struct Unreadable {
    std::string message;
};

// `value` is a view into the comment-free text, so sm() and ssc() keep that string alive for as
// long as they use the tags.
struct Tag {
    std::string name;         // upper case
    std::string_view value;
    int line = 0;             // line on which the value starts
};

// "//" to the end of the line is a comment; blanked in place so line
// numbers stay true.
std::string without_comments(std::string_view text) {
    // The copy has the same length and the same line breaks as the input. Each comment is
    // overwritten up to its newline, which stays.
    std::string out(text);
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == '/' && out[i + 1] == '/') {
            while (i < out.size() && out[i] != '\n') out[i++] = ' ';
        }
    }
    return out;
}

// Splits the text into tags. A value ends at ';', or, for files that forget
// it, where a line starts with '#'.
std::vector<Tag> read_tags(std::string_view t) {
    // `line` is the line of position i at the top of each round. Text outside a tag is skipped,
    // with only its newlines counted.
    std::vector<Tag> tags;
    int line = 1;
    size_t i = 0;
    while (i < t.size()) {
        if (t[i] == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (t[i] != '#') {
            ++i;
            continue;
        }
        Tag tag;
        size_t j = i + 1;
        while (j < t.size() && t[j] != ':' && t[j] != ';' && t[j] != '\n') ++j;
        // Trimming also removes the '\r' that a bare "#TAG" keeps in files with Windows line ends.
        tag.name = std::string(trim(t.substr(i + 1, j - i - 1)));
        for (char& c : tag.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The name cannot run past a newline, so the ':' and the start of the value are on the
        // same line as the '#'.
        tag.line = line;
        if (j >= t.size() || t[j] != ':') {   // "#TAG;" or "#TAG" alone: no value
            tags.push_back(std::move(tag));
            // Stops on the ';' or the newline without consuming it; the main loop steps over it
            // and counts the newline.
            i = j;
            continue;
        }
        size_t k = j + 1, end = k;
        // Newlines inside the value, added to `line` only after the tag is stored, so that
        // tag.line stays the line of its start.
        int value_lines = 0;
        bool ended_by_semicolon = false;
        for (; end < t.size(); ++end) {
            if (t[end] == ';') {
                ended_by_semicolon = true;
                break;
            }
            if (t[end] == '\n') {
                size_t n = end + 1;
                while (n < t.size() && (t[n] == ' ' || t[n] == '\t' || t[n] == '\r')) ++n;
                // Ends the value at the newline before the '#'. That newline is not counted here
                // because the main loop meets it again. A '#' in the middle of a line does not end
                // a value.
                if (n < t.size() && t[n] == '#') break;
                ++value_lines;
            }
        }
        tag.value = t.substr(k, end - k);
        tags.push_back(std::move(tag));
        line += value_lines;
        // Steps past a ';', but stays on the newline when the next tag ended the value, so that it
        // is still counted.
        i = ended_by_semicolon ? end + 1 : end;
    }
    return tags;
}

// Line of position `pos` inside a value starting on `line`.
int line_at(const Tag& tag, size_t pos) { return tag.line + count_lines(tag.value.substr(0, pos)); }

// "a=b,c=d" entries of a timing tag, each with its line.
struct Entry {
    std::string_view key, value;
    int line;
    size_t index;
};
std::vector<Entry> entries(const Tag& tag) {
    std::vector<Entry> out;
    size_t start = 0, index = 0;
    // With <= an empty value still makes one round, which finds no item; the step past the last
    // comma then ends the loop. Empty items, such as the one after a trailing comma, are dropped.
    while (start <= tag.value.size()) {
        size_t comma = tag.value.find(',', start);
        if (comma == std::string_view::npos) comma = tag.value.size();
        const std::string_view raw = tag.value.substr(start, comma - start);
        const std::string_view item = trim(raw);
        if (!item.empty()) {
            ++index;
            if (out.size() >= kMaxTimingEvents)
                throw ParseFailure{line_at(tag, start), "#" + tag.name + " has more than " +
                                                            std::to_string(kMaxTimingEvents) + " entries"};
            // The item is a view into raw, so the pointer difference is the length of the leading
            // blanks. Adding it reports the line the entry is on rather than the line of the comma
            // before it.
            const size_t lead = size_t(item.data() - raw.data());
            const size_t eq = item.find('=');
            if (eq == std::string_view::npos)
                throw ParseFailure{line_at(tag, start + lead), "#" + tag.name + " entry " + std::to_string(index) +
                                                                   " " + quoted(item) + " is not BEAT=VALUE"};
            std::string_view value = item.substr(eq + 1);
            // Some tags carry more fields ("beat=a=b"); only the first value is ours.
            if (const size_t more = value.find('='); more != std::string_view::npos) value = value.substr(0, more);
            out.push_back(Entry{trim(item.substr(0, eq)), trim(value), line_at(tag, start + lead), index});
        }
        start = comma + 1;
    }
    return out;
}

Beat beat_of(const Tag& tag, const Entry& e) {
    // The bound is 4 * 20000 = 80000 beats either way, the same span as the limit on measures.
    // Beats before 0 are accepted.
    Beat b;
    if (!parse_decimal(e.key, b) || std::fabs(static_cast<double>(b.value())) > 4.0 * kMaxMeasures)
        throw ParseFailure{e.line, "#" + tag.name + " entry " + std::to_string(e.index) + ": beat " + quoted(e.key) +
                                       " is not a number of beats"};
    return b;
}

long double number_of(const Tag& tag, const Entry& e, double lo_exclusive, double hi, const char* what) {
    Beat v;
    if (!parse_decimal(e.value, v))
        throw ParseFailure{e.line, "#" + tag.name + " entry " + std::to_string(e.index) + ": " + quoted(e.value) +
                                       " is not a number"};
    const long double x = v.value();
    // The lower bound is exclusive and the upper one inclusive. Writing the first test as !(x >
    // lo) also refuses a value that compares with nothing.
    if (!(x > lo_exclusive) || x > hi)
        throw ParseFailure{e.line, "#" + tag.name + " entry " + std::to_string(e.index) + ": " + what + " " +
                                       quoted(e.value) + " is out of range"};
    return x;
}

// One timing tag into the grid; false when the tag is not a timing tag.
bool read_timing_tag(const Tag& tag, BeatGrid& grid, int& warps) {
    if (tag.name == "BPMS") {
        // Each timing tag clears its list first, so a repeated tag replaces the earlier one
        // instead of adding to it.
        grid.tempos.clear();
        // A negative tempo runs time backwards: the grid plays it as a jump.
        for (const Entry& e : entries(tag)) {
            const long double bpm = number_of(tag, e, -kMaxBpm, kMaxBpm, "BPM");
            if (std::fabs(bpm) < 1e-9L)
                throw ParseFailure{e.line, "#BPMS entry " + std::to_string(e.index) + ": BPM " + quoted(e.value) +
                                               " is 0: the song would never move on"};
            grid.tempos.push_back({beat_of(tag, e), bpm});
        }
    } else if (tag.name == "STOPS" || tag.name == "FREEZES" || tag.name == "DELAYS") {
        // FREEZES is another name for STOPS. The two fill the same list, so whichever comes later
        // in the file wins.
        auto& list = tag.name == "DELAYS" ? grid.delays : grid.stops;
        list.clear();
        // A negative stop jumps back in time, played as a jump as well; a
        // delay only ever waits.
        const double lowest = tag.name == "DELAYS" ? -1e-300 : -kMaxSeconds;
        for (const Entry& e : entries(tag)) {
            const long double s = number_of(tag, e, lowest, kMaxSeconds, "length in seconds");
            if (s != 0) list.push_back({beat_of(tag, e), s});
        }
    } else if (tag.name == "WARPS" || tag.name == "FAKES") {
        auto& list = tag.name == "WARPS" ? grid.warps : grid.fakes;
        list.clear();
        for (const Entry& e : entries(tag)) {
            const Beat from = beat_of(tag, e);
            // The file gives a start and a length, the grid takes a start and an end: "16=4" is
            // stored as 16 to 20. Zero lengths are checked but not stored.
            Beat length, to;
            if (!parse_decimal(e.value, length) || length.num < 0 || length.value() > 4.0L * kMaxMeasures ||
                !add(from, length, to))
                throw ParseFailure{e.line, "#" + tag.name + " entry " + std::to_string(e.index) + ": length " +
                                               quoted(e.value) + " is not a number of beats"};
            if (length.num > 0) list.push_back({from, to});
        }
        // Assigned, not added, so a repeated tag does not count twice. finish() adds the grid's
        // jumps to this later, so it has to run after the header tags are read.
        if (tag.name == "WARPS") warps = int(list.size());
    } else if (tag.name == "OFFSET") {
        Beat v;
        if (!parse_decimal(trim(tag.value), v) || std::fabs(static_cast<double>(v.value())) > kMaxSeconds)
            throw ParseFailure{tag.line, "#OFFSET " + quoted(trim(tag.value)) + " is not a number of seconds"};
        grid.offset = v.value();
    } else {
        return false;
    }
    return true;
}

// The open hold or roll of one lane. The note is made only when its end is known, so the head's
// beat and line wait here until then.
struct Held {
    bool active = false;
    Beat beat;
    bool roll = false;
    int line = 0;
};

// The rows of one chart. Measures are separated by ',', a measure's rows
// share its four beats evenly.
void read_rows(std::string_view data, int first_line, const BeatGrid& grid, Chart& chart) {
    Held held[4];
    // Rows of the measure being read. They cannot be placed as they arrive, because the beat of
    // each depends on how many rows the measure turns out to have.
    std::vector<std::pair<std::string_view, int>> rows;
    int64_t measure = 0;
    // Takes exact beats and turns each into seconds once. A head in a skipped stretch is counted
    // as a fake and makes no note, whatever its tail does.
    auto add_note = [&](int lane, Beat at, std::optional<Beat> end, int line) {
        if (grid.skipped(at)) {
            ++chart.fakes;
            return;
        }
        if (chart.notes.size() >= kMaxNotesPerChart)
            throw ParseFailure{line, "the chart has more than " + std::to_string(kMaxNotesPerChart) + " notes"};
        Note n;
        n.lane = lane;
        n.time = grid.seconds_at(at);
        // Four beats make a measure in these formats, so beat 9.5 is measure 2.375.
        n.measure = static_cast<double>(at.value() / 4);
        n.end = end ? grid.seconds_at(*end) : n.time;
        n.end_measure = end ? static_cast<double>(end->value() / 4) : n.measure;
        n.hold = bool(end);
        n.line = line;
        // A tail in a stretch that runs time backwards comes before its head:
        // the song jumps past it, so the head plays alone.
        if (n.end < n.time) {
            n.end = n.time;
            n.end_measure = n.measure;
            n.hold = false;
        }
        if (std::fabs(n.time) > kMaxSeconds || std::fabs(n.end) > kMaxSeconds)
            throw ParseFailure{line, "the note lies more than a day into the music"};
        chart.notes.push_back(n);
    };
    // Closes one measure and places its rows. With no rows collected it only moves the count on,
    // so a lone ',' stands for an empty measure.
    auto flush = [&](int line) {
        if (measure >= kMaxMeasures)
            throw ParseFailure{line, "the chart has more than " + std::to_string(kMaxMeasures) + " measures"};
        const int64_t count = int64_t(rows.size());
        if (count > kMaxRowsPerMeasure)
            throw ParseFailure{rows.front().second, "a measure of " + std::to_string(count) + " rows (at most " +
                                                        std::to_string(kMaxRowsPerMeasure) + ")"};
        for (int64_t r = 0; r < count; ++r) {
            const auto [row, row_line] = rows[size_t(r)];
            // Row r of `count` lies r / count of the way through the measure. For measure 2 with 8
            // rows, row 3 is 4 * (2 * 8 + 3) / 8 = beat 9.5. Numerator and denominator stay whole
            // numbers, so nothing is rounded here.
            const Beat at = Beat::of(4 * (measure * count + r), count);
            for (int lane = 0; lane < 4; ++lane) {
                Held& h = held[lane];
                // Indexing is in range because a row is accepted only with exactly four
                // characters.
                switch (row[size_t(lane)]) {
                case '0': break;
                case '1': add_note(lane, at, std::nullopt, row_line); break;
                case '2':
                case '4':
                    if (h.active) {   // a new head before the end: the old one is a tap
                        ++chart.dangling;
                        // Uses the line of the old head, not of the current row, so a message
                        // points to the note it is about.
                        add_note(lane, h.beat, std::nullopt, h.line);
                    }
                    h = Held{true, at, row[size_t(lane)] == '4', row_line};
                    break;
                case '3':
                    // An end without a head is counted and otherwise ignored; the row's other
                    // lanes are still read.
                    if (!h.active) {
                        ++chart.dangling;
                        break;
                    }
                    if (h.roll) ++chart.rolls;
                    // The note starts at the stored head and ends at this row. It joins the list
                    // only now, after taps that began later, which is one reason for the sort at
                    // the end.
                    add_note(lane, h.beat, at, h.line);
                    h.active = false;
                    break;
                case 'M': ++chart.mines; break;
                case 'L': ++chart.lifts; break;
                case 'F': ++chart.fakes; break;
                case 'K': break;   // a keysound-only row entry: nothing to hit
                default:
                    throw ParseFailure{row_line, "row " + quoted(row) + ": lane " + std::to_string(lane + 1) +
                                                     " holds " + quoted(row.substr(size_t(lane), 1)) +
                                                     ", which is no note kind"};
                }
            }
        }
        // Emptied for the next measure; held[] is left alone because a hold may run across bar
        // lines.
        rows.clear();
        ++measure;
    };

    int line = first_line;
    size_t start = 0;
    int last_line = first_line;
    while (start <= data.size()) {
        size_t nl = data.find('\n', start);
        if (nl == std::string_view::npos) nl = data.size();
        std::string_view text = data.substr(start, nl - start);
        // A line may end a measure with ',' after a row, or hold only the ','.
        while (true) {
            // Handles several commas on one line. Without a comma, substr takes the whole rest,
            // and the loop ends after that part.
            const size_t comma = text.find(',');
            const std::string_view part = trim(text.substr(0, comma));
            if (!part.empty()) {
                if (part.size() != 4)
                    throw ParseFailure{line, "row " + quoted(part) + " has " + std::to_string(part.size()) +
                                                 " panels, not 4"};
                // Bounds the list while a measure is still open. It lets one row beyond the limit
                // in, so a measure of 3073 rows is refused by flush, which names its first row; a
                // longer one is stopped here.
                if (rows.size() > size_t(kMaxRowsPerMeasure))
                    throw ParseFailure{line, "a measure of more than " + std::to_string(kMaxRowsPerMeasure) +
                                                 " rows"};
                rows.emplace_back(part, line);
            }
            if (comma == std::string_view::npos) break;
            // The row before the comma has been added by now, so it belongs to the measure being
            // closed.
            flush(line);
            text.remove_prefix(comma + 1);
        }
        last_line = line;
        ++line;
        start = nl + 1;
    }
    // The last measure needs no comma after it. When the data ends in a comma there are no rows
    // left and no further measure is counted.
    if (!rows.empty()) flush(last_line);
    // Has to follow the last flush, which may still close a hold. Heads left open become taps,
    // like those cut off by a new head.
    for (int lane = 0; lane < 4; ++lane)
        if (held[lane].active) {
            ++chart.dangling;
            add_note(lane, held[lane].beat, std::nullopt, held[lane].line);
        }
    std::sort(chart.notes.begin(), chart.notes.end(), [](const Note& a, const Note& b) {
        return a.time != b.time ? a.time < b.time : a.lane < b.lane;
    });
}

bool is_four_panel(std::string_view steps_type) { return lower(trim(steps_type)) == "dance-single"; }

int meter_of(std::string_view s) {
    // A rating that is no number, negative or above 999 becomes 0, the value for a chart without
    // one, and does not fail the chart.
    long v = 0;
    return parse_int(s, v) && v >= 0 && v < 1000 ? int(v) : 0;
}

void add_chart(ChartFile& out, Chart&& chart, int line) {
    // Callers run this outside read_chart_or_note_why, so going over the limit fails the whole
    // file. Charts that kept only an error count as well.
    if (out.charts.size() >= kMaxCharts)
        throw ParseFailure{line, "more than " + std::to_string(kMaxCharts) + " charts in one file"};
    out.charts.push_back(std::move(chart));
}

// Header tags both formats share; false for tags they do not know.
bool read_header_tag(const Tag& tag, ChartFile& out, BeatGrid& grid) {
    const std::string value(trim(tag.value));
    const std::string text = mended_utf8(value);
    if (tag.name == "TITLE") out.title = text;
    else if (tag.name == "TITLETRANSLIT") { if (out.title.empty()) out.title = text; }
    else if (tag.name == "ARTIST") out.artist = text;
    else if (tag.name == "ARTISTTRANSLIT") { if (out.artist.empty()) out.artist = text; }
    else if (tag.name == "MUSIC") out.music = value;   // a file name: its bytes as they are
    else return read_timing_tag(tag, grid, out.warps);
    return true;
}

// Checks and builds the song's grid and copies its timing into `out`.
void finish(ChartFile& out, BeatGrid& grid, int line) {
    // Checked before build(), while the tempos are still just what the file listed. The tempo
    // table and the jumps are read only after it.
    if (grid.tempos.empty()) throw ParseFailure{line, "no #BPMS: the song has no tempo"};
    grid.build();
    // The file's sign is the opposite of ours: #OFFSET:-0.5 becomes 0.5 seconds of music before
    // beat 0.
    out.offset = static_cast<double>(-grid.offset);
    out.tempo = grid.tempo_in_seconds();
    out.stops = int(grid.stops.size() + grid.delays.size());
    out.warps += int(grid.jumps.size());
}

// A chart that cannot be read keeps its place with the reason: only the
// chart that is imported has to be sound.
template <typename F>
void read_chart_or_note_why(const ChartFile& out, Chart& chart, F&& read) {
    // Only a ParseFailure from `read` is kept with the chart. Its title fields stay, and the notes
    // read so far are dropped because a chart with an error promises none.
    try {
        read();
    } catch (const ParseFailure& f) {
        chart.notes.clear();
        chart.error = out.name + ": line " + std::to_string(f.line) + ": " + f.what;
    }
}

void check_song(const ChartFile& out, int last_line) {
    // One readable chart is enough for the file to pass; the others keep their errors. The test
    // for an empty list is needed because all_of is true for one.
    if (!out.charts.empty() && std::all_of(out.charts.begin(), out.charts.end(), [](const Chart& c) { return !c.error.empty(); }))
        throw Unreadable{out.charts.front().error};
    if (out.charts.empty())
        throw ParseFailure{last_line, out.other_charts > 0 ? "no four-panel (dance-single) chart; " +
                                                                 std::to_string(out.other_charts) +
                                                                 " chart(s) for other pads skipped"
                                                           : "no chart in the file"};
}

void sm(std::string_view text, ChartFile& out) {
    // The tags and the rows read from them are views into this string, so it must outlive both
    // loops.
    const std::string clean = without_comments(text);
    const std::vector<Tag> tags = read_tags(clean);
    BeatGrid grid;
    // The timing is read in full before any chart, so a #BPMS or #STOPS placed after a #NOTES
    // still applies to it.
    for (const Tag& tag : tags)
        if (tag.name != "NOTES") read_header_tag(tag, out, grid);
    finish(out, grid, tags.empty() ? 1 : tags.front().line);
    for (const Tag& tag : tags) {
        if (tag.name != "NOTES") continue;
        // type:description:difficulty:meter:radar values:rows
        std::string_view fields[6];
        size_t at = 0, starts[6] = {};
        // Only the first five ':' separate fields; the sixth field is everything after them. A
        // missing separator fails the file, since it is found before the chart is read on its own.
        for (int f = 0; f < 5; ++f) {
            const size_t colon = tag.value.find(':', at);
            if (colon == std::string_view::npos)
                throw ParseFailure{tag.line, "#NOTES needs six fields separated by ':', found " +
                                                 std::to_string(f + 1)};
            starts[f] = at;
            fields[f] = tag.value.substr(at, colon - at);
            at = colon + 1;
        }
        starts[5] = at;
        fields[5] = tag.value.substr(at);
        if (!is_four_panel(fields[0])) {
            ++out.other_charts;
            continue;
        }
        Chart chart;
        chart.description = mended_utf8(trim(fields[1]));
        chart.difficulty = mended_utf8(trim(fields[2]));
        chart.meter = meter_of(fields[3]);
        chart.line = tag.line;
        // The rows begin some lines below the tag, so their first line is worked out from where
        // the sixth field starts.
        read_chart_or_note_why(out, chart, [&] { read_rows(fields[5], line_at(tag, starts[5]), grid, chart); });
        add_chart(out, std::move(chart), tag.line);
    }
    check_song(out, tags.empty() ? 1 : tags.back().line);
}

void ssc(std::string_view text, ChartFile& out) {
    const std::string clean = without_comments(text);
    const std::vector<Tag> tags = read_tags(clean);
    BeatGrid song_grid;
    size_t i = 0;
    // Everything before the first #NOTEDATA belongs to the song. `i` stays on that tag for the
    // chart loop.
    for (; i < tags.size() && tags[i].name != "NOTEDATA"; ++i) read_header_tag(tags[i], out, song_grid);
    // The copy is built for charts that use the song's timing; song_grid keeps the values as read
    // and later supplies the default offset.
    BeatGrid built = song_grid;
    finish(out, built, i < tags.size() ? tags[i].line : 1);

    while (i < tags.size()) {
        const int chart_line = tags[i].line;
        ++i;   // #NOTEDATA
        Chart chart;
        chart.line = chart_line;
        std::string steps_type;
        // Pointers into `tags`, which does not change any more. With several #NOTES or #NOTES2 in
        // a block the last one is read.
        const Tag* notes = nullptr;
        // Collects every tag not recognised here, timing or not; read_timing_tag sorts them out
        // later. Waiting is needed because #STEPSTYPE may come anywhere in the block.
        std::vector<const Tag*> timing;
        for (; i < tags.size() && tags[i].name != "NOTEDATA"; ++i) {
            const Tag& tag = tags[i];
            const std::string value(trim(tag.value));
            if (tag.name == "STEPSTYPE") steps_type = value;
            else if (tag.name == "DIFFICULTY") chart.difficulty = mended_utf8(value);
            else if (tag.name == "METER") chart.meter = meter_of(value);
            else if (tag.name == "DESCRIPTION" || tag.name == "CHARTNAME") {
                if (chart.description.empty()) chart.description = mended_utf8(value);
            } else if (tag.name == "NOTES" || tag.name == "NOTES2") notes = &tag;
            else timing.push_back(&tag);
        }
        // Charts for other pads are skipped unread, timing and all.
        if (!is_four_panel(steps_type)) {
            ++out.other_charts;
            continue;
        }
        read_chart_or_note_why(out, chart, [&] {
            if (!notes) throw ParseFailure{chart_line, "the chart has no #NOTES"};
            // A chart with timing of its own carries all of it (only the
            // offset defaults to the song's).
            BeatGrid own;
            own.offset = song_grid.offset;
            bool own_timing = false;
            // ChartFile describes the song's timing, so a chart's own warps are counted here and
            // not added to out.warps.
            int ignored_warps = 0;
            for (const Tag* tag : timing)
                if (read_timing_tag(*tag, own, ignored_warps)) own_timing = true;
            if (own_timing) {
                if (own.tempos.empty()) throw ParseFailure{chart_line, "the chart's own #BPMS is empty"};
                own.build();
            }
            // The notes point either to `own`, which lives only inside this call, or to the song's
            // grid; read_rows turns beats into seconds at once and keeps neither.
            read_rows(notes->value, notes->line, own_timing ? own : built, chart);
        });
        add_chart(out, std::move(chart), chart_line);
    }
    check_song(out, tags.empty() ? 1 : tags.back().line);
}

// Shared frame of both parsers: clears the results, checks the size before any copy of the text is
// made, and turns the two failure types into a message. On failure `out` is emptied, since `parse`
// writes to it as it goes.
template <typename F>
bool guarded(std::string_view text, const std::string& name, ChartFile& out, std::string& error, F&& parse) {
    out = ChartFile{};
    out.name = name;
    error.clear();
    if (text.size() > kMaxFileBytes) {
        error = name + ": line 1: the file is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
        return false;
    }
    try {
        parse(text, out);
        return true;
    } catch (const Unreadable& u) {
        // Passed on unchanged: the first chart's error already names the file and the line.
        error = u.message;
        out = ChartFile{};
        return false;
    } catch (const ParseFailure& f) {
        error = name + ": line " + std::to_string(f.line) + ": " + f.what;
        out = ChartFile{};
        return false;
    }
}

}  // namespace

bool parse_sm(std::string_view text, const std::string& name, ChartFile& out, std::string& error) {
    return guarded(text, name, out, error, sm);
}

bool parse_ssc(std::string_view text, const std::string& name, ChartFile& out, std::string& error) {
    return guarded(text, name, out, error, ssc);
}

}  // namespace lb::chart_import
