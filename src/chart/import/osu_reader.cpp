// .osu: "[Section]" blocks of "Key: value" lines and comma-separated lists.
// Only the key mode with four columns plays here. Times in the file are
// already milliseconds of music; the uninherited timing points give the
// tempo and the bar lines that phrases are cut on.
#include <algorithm>
#include <cmath>

#include "chart/import/chart_file.h"
#include "chart/import/text_util.h"

namespace lb::chart_import {

namespace {

constexpr int kKeys = 4;
// The width of the whole play field, shared by all the columns, so each of the four lanes covers
// 512 / 4 = 128 units.
constexpr double kColumnWidth = 512.0;

// Cuts at no more than at_most - 1 separators; the last piece keeps the rest, further separators
// included. With at_most 2, "a,b,c" gives "a" and "b,c". There is at least one piece even for
// empty input, so [0] can be read without a check. The pieces are views into the caller's text.
std::vector<std::string_view> split(std::string_view s, char sep, size_t at_most) {
    std::vector<std::string_view> out;
    while (out.size() + 1 < at_most) {
        const size_t p = s.find(sep);
        if (p == std::string_view::npos) break;
        out.push_back(s.substr(0, p));
        s.remove_prefix(p + 1);
    }
    out.push_back(s);
    return out;
}

// Only points that set a tempo are stored. timing_point keeps beat_ms above 0 and meter within 1
// to 64, which the divisions by beat_ms * meter further down rely on.
struct Point {
    double ms;
    double beat_ms;
    int meter;
    int line;
};

double number(std::string_view s, int line, const char* what) {
    double v;
    if (!parse_number(s, v)) throw ParseFailure{line, std::string(what) + " " + quoted(trim(s)) + " is not a number"};
    return v;
}

// The limit of 24 * 3600 * 1000 = 86,400,000 ms applies in both directions; times below zero are
// accepted within it.
double time_ms(std::string_view s, int line, const char* what) {
    const double v = number(s, line, what);
    if (std::fabs(v) > kMaxSeconds * 1000) throw ParseFailure{line, std::string(what) + " lies more than a day out"};
    return v;
}

// What the file has said so far, section by section.
struct OsuReading {
    explicit OsuReading(ChartFile& file) : out(file) {}

    ChartFile& out;
    std::string section;
    std::string title, title_unicode, artist, artist_unicode, version;
    // Both defaults fail check_complete, so a file that leaves out Mode or CircleSize is refused.
    // The matching line numbers start at 1 to give that message a place.
    long mode = 0, keys = -1;
    int mode_line = 1, keys_line = 1;
    std::vector<Point> points;
    Chart chart;

    // Needs a trimmed line that is not empty, since front() and back() are taken unchecked; osu()
    // skips the empty ones. Lines in sections not listed here are passed over.
    void read(std::string_view raw, int line) {
        if (raw.front() == '[' && raw.back() == ']') {
            section = std::string(raw.substr(1, raw.size() - 2));
            return;
        }
        if (section == "General" || section == "Metadata" || section == "Difficulty") key_value(raw, line);
        else if (section == "TimingPoints") timing_point(raw, line);
        else if (section == "HitObjects") hit_object(raw, line);
    }

    void key_value(std::string_view raw, int line) {
        const size_t colon = raw.find(':');
        if (colon == std::string_view::npos) return;   // not ours to judge
        const std::string_view key = trim(raw.substr(0, colon));
        const std::string value(trim(raw.substr(colon + 1)));
        if (key == "AudioFilename") out.music = value;
        else if (key == "Mode") {
            mode_line = line;
            if (!parse_int(value, mode)) throw ParseFailure{line, "Mode " + quoted(value) + " is not a number"};
        } else if (key == "Title") title = value;
        else if (key == "TitleUnicode") title_unicode = value;
        else if (key == "Artist") artist = value;
        else if (key == "ArtistUnicode") artist_unicode = value;
        else if (key == "Version") version = value;
        else if (key == "CircleSize") {
            keys_line = line;
            double k;
            if (!parse_number(value, k)) throw ParseFailure{line, "CircleSize " + quoted(value) + " is not a number"};
            // Clamping first keeps the rounding within the range of long: 1e30 becomes 1000, which
            // check_complete then refuses like any other count that is not 4.
            keys = std::lround(std::clamp(k, -1.0, 1000.0));
        }
    }

    void timing_point(std::string_view raw, int line) {
        // time,beatLength,meter,sampleSet,sampleIndex,volume,uninherited,effects
        const auto f = split(raw, ',', 9);
        if (f.size() < 2) throw ParseFailure{line, "timing point " + quoted(raw) + " has fewer than 2 fields"};
        const double ms = time_ms(f[0], line, "timing point time");
        const double beat = number(f[1], line, "beat length");
        // The sign decides only when the line is too short to hold the flag: 500 sets a tempo,
        // -100 is a scroll change. An explicit seventh field overrides this.
        bool uninherited = beat > 0;
        if (f.size() >= 7) {
            long u;
            if (!parse_int(f[6], u)) throw ParseFailure{line, "timing point flag " + quoted(f[6]) + " is not 0 or 1"};
            uninherited = u != 0;
        }
        if (!uninherited) {
            ++out.ignored_timing;   // a scroll-speed change only
            return;
        }
        // Any length above 0 reads: only the bar lines and the song's
        // tempo come from it, and a gimmick line of a fraction of a
        // millisecond lasts too short to set either.
        if (!(beat > 0) || beat > 6e7)
            throw ParseFailure{line, "beat length " + quoted(trim(f[1])) + " ms gives no usable tempo"};
        long meter = 4;
        if (f.size() >= 3 && !parse_int(f[2], meter)) throw ParseFailure{line, "meter " + quoted(f[2]) + " is not a number"};
        // A meter that is a number but out of range falls back to 4 instead of failing the file.
        // This keeps zero out of the bar length and makes the cast to int lossless.
        if (meter <= 0 || meter > 64) meter = 4;
        // Scroll changes have returned by now, so only tempo points count towards the limit.
        if (points.size() >= kMaxTimingEvents)
            throw ParseFailure{line, "more than " + std::to_string(kMaxTimingEvents) + " timing points"};
        points.push_back(Point{ms, beat, int(meter), line});
    }

    void hit_object(std::string_view raw, int line) {
        // x,y,time,type,hitSound,objectParams,hitSample
        const auto f = split(raw, ',', 7);
        if (f.size() < 5) throw ParseFailure{line, "hit object " + quoted(raw) + " has fewer than 5 fields"};
        const double x = number(f[0], line, "column position");
        const double ms = time_ms(f[2], line, "note time");
        long type;
        if (!parse_int(f[3], type) || type < 0) throw ParseFailure{line, "object type " + quoted(f[3]) + " is not a number"};
        Note n;
        // At x = 192 this is 192 * 4 / 512 = 1.5, floored to lane 1. The clamp puts x = 512, which
        // would give 4, into lane 3, and positions left of the field into lane 0.
        n.lane = int(std::clamp(std::floor(x * kKeys / kColumnWidth), 0.0, double(kKeys - 1)));
        n.time = n.end = ms / 1000.0;
        n.line = line;
        // The hold bit is tested before the tap bit, so an object with both set is read as a hold.
        if (type & 128) {
            if (f.size() < 6) throw ParseFailure{line, "hold " + quoted(raw) + " has no end time"};
            // The end time shares its field with the sample data, as in "2500:0:0:0:0:"; only the
            // part before the first ':' is the time.
            const double end = time_ms(split(f[5], ':', 2)[0], line, "hold end");
            // An end at or before the start leaves end equal to time, and the object stays in the
            // chart as a tap.
            if (end > ms) {
                n.end = end / 1000.0;
                n.hold = true;
            } else {
                ++chart.dangling;
            }
        } else if (!(type & 1)) {
            ++chart.other_objects;
            return;
        }
        if (chart.notes.size() >= kMaxNotesPerChart)
            throw ParseFailure{line, "the chart has more than " + std::to_string(kMaxNotesPerChart) + " notes"};
        chart.notes.push_back(n);
    }

    // `last_line`: where a missing part is reported.
    void check_complete(int last_line) const {
        // Can only be judged once the whole file is read. The two steps after it depend on it:
        // both take the first timing point without checking that there is one.
        if (mode != 3) throw ParseFailure{mode_line, "Mode " + std::to_string(mode) + " is not the key mode (3)"};
        if (keys != kKeys)
            throw ParseFailure{keys_line, "a chart for " + std::to_string(keys) + " keys; only 4 keys play here"};
        if (points.empty()) throw ParseFailure{last_line, "no timing point with a tempo (beat length above 0)"};
        if (chart.notes.empty()) throw ParseFailure{last_line, "no notes in [HitObjects]"};
    }

    void place_notes_in_bars() {
        // Points at the same time keep their file order, and the lookup below then settles on the
        // last of them.
        std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.ms < b.ms; });
        // Every tempo point starts a fresh bar; the measure count carries on.
        std::vector<double> bar_at(points.size(), 0.0);
        for (size_t i = 1; i < points.size(); ++i) {
            // With 500 ms beats in 4, a bar lasts 2000 ms. A next point 4000 ms later falls on bar
            // 2; one 5000 ms later gives 2.5 and is moved up to bar 3, so the cut bar still counts
            // as one.
            const double bars = bar_at[i - 1] + (points[i].ms - points[i - 1].ms) / (points[i - 1].beat_ms * points[i - 1].meter);
            const double whole = std::round(bars);
            // The tolerance absorbs division error: without it 2.0000000001 would be rounded up to
            // 3 and shift every later bar by one.
            bar_at[i] = std::fabs(bars - whole) < 1e-6 ? whole : std::ceil(bars);
        }
        auto measure_at = [&](double seconds) {
            const double ms = seconds * 1000.0;
            auto it = std::upper_bound(points.begin(), points.end(), ms, [](double t, const Point& p) { return t < p.ms; });
            // Times before the first point are measured back from it with its own tempo, so their
            // measures come out negative.
            const size_t k = it == points.begin() ? 0 : size_t(it - points.begin()) - 1;
            return bar_at[k] + (ms - points[k].ms) / (points[k].beat_ms * points[k].meter);
        };
        for (Note& n : chart.notes) {
            n.measure = measure_at(n.time);
            n.end_measure = measure_at(n.end);
        }
        // The file may list objects in any order, while Chart promises notes by time and then
        // lane.
        std::stable_sort(chart.notes.begin(), chart.notes.end(), [](const Note& a, const Note& b) {
            return a.time != b.time ? a.time < b.time : a.lane < b.lane;
        });
    }

    void finish() {
        // 500 ms per beat becomes 60000 / 500 = 120 BPM. The points are already sorted here, as
        // ChartFile::tempo requires.
        for (const Point& p : points) out.tempo.push_back(Tempo{p.ms / 1000.0, 60000.0 / p.beat_ms, p.meter});
        out.offset = points.front().ms / 1000.0;
        // Chosen after the whole file is read, so it does not matter which of the two title lines
        // comes first.
        out.title = mended_utf8(!title.empty() ? title : title_unicode);
        out.artist = mended_utf8(!artist.empty() ? artist : artist_unicode);
        chart.difficulty = mended_utf8(version);
        chart.line = 1;
        // Moves the chart away, so this has to stay the last use of it.
        out.charts.push_back(std::move(chart));
    }
};

void osu(std::string_view text, ChartFile& out) {
    // A UTF-8 byte order mark would otherwise hide the format line from the prefix test below.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    OsuReading reading(out);
    bool header = false;
    int line = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) nl = text.size();
        const std::string_view raw = trim(text.substr(start, nl - start));
        start = nl + 1;
        ++line;
        // Skipped lines have already been counted, so messages still name the right line. They may
        // also stand before the format line.
        if (raw.empty() || raw.substr(0, 2) == "//") continue;
        if (header) {
            reading.read(raw, line);
        } else if (raw.substr(0, 17) == "osu file format v") {
            header = true;
        } else {
            throw ParseFailure{line, "does not start with the format line (\"osu file format v...\")"};
        }
    }
    if (!header) throw ParseFailure{1, "empty file"};
    reading.check_complete(line);
    reading.place_notes_in_bars();
    reading.finish();
}

}  // namespace

bool parse_osu(std::string_view text, const std::string& name, ChartFile& out, std::string& error) {
    out = ChartFile{};
    out.name = name;
    error.clear();
    try {
        if (text.size() > kMaxFileBytes)
            throw ParseFailure{1, "the file is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB"};
        osu(text, out);
        return true;
    } catch (const ParseFailure& f) {
        error = name + ": line " + std::to_string(f.line) + ": " + f.what;
        // Sections read before the failure have already written to `out`; resetting it leaves the
        // caller no half-filled song.
        out = ChartFile{};
        return false;
    }
}

namespace {
// A name longer than its extension, ignoring case.
bool has_extension(std::string_view name, std::string_view ext) {
    // Only the name is lowered, so `ext` has to be passed in lower case.
    const std::string l = lower(name);
    return l.size() > ext.size() && l.compare(l.size() - ext.size(), ext.size(), ext) == 0;
}
}  // namespace

bool is_chart_file_name(std::string_view name) {
    return has_extension(name, ".sm") || has_extension(name, ".ssc") || has_extension(name, ".osu");
}

bool parse_chart_file(std::string_view text, const std::string& name, ChartFile& out, std::string& error) {
    auto ends = [&](std::string_view ext) { return has_extension(name, ext); };
    if (ends(".ssc")) return parse_ssc(text, name, out, error);
    if (ends(".sm")) return parse_sm(text, name, out, error);
    if (ends(".osu")) return parse_osu(text, name, out, error);
    // The parsers reset `out` and `error` themselves; this branch reaches none of them and must do
    // it here.
    out = ChartFile{};
    error = name + ": line 1: not a chart file this game reads (.sm, .ssc or .osu)";
    return false;
}

}  // namespace lb::chart_import
