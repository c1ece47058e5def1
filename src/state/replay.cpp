/*
 * Turns a finished song into checksummed text and back, and looks after the files that hold it.
 * save_replay writes the text of replay_text under the next number and then prunes old files.
 * Reading goes the other way: load_replay and list_replays fetch the bytes, parse_replay checks
 * them line by line, and replay_playable compares the rules. Writer and parser have to change
 * together, since an entry the parser does not know makes the whole file invalid. The sequence
 * number in the file name, not a file time, decides which replay is newer.
 */
#include "state/replay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/log.h"
#include "platform/save_folder.h"

#ifndef LB_VERSION
// Used when the build does not define a version itself.
#define LB_VERSION "0"
#endif

namespace {

// Compared as a whole line, so the format number counts too: a file starting "lanebeat-replay 2"
// is refused.
constexpr std::string_view kMagic = "lanebeat-replay 1";

// Multiplication wraps at 64 bits by design. The bytes are taken as unsigned so that those above
// 127 hash alike on every platform. Changing either constant would make the saved replays fail
// their checksum.
uint64_t fnv1a(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (const unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string hex64(uint64_t v) {
    // Sixteen digits and the terminator. The leading zeros matter, because the end line is
    // compared as text.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// Song times round-trip exactly as 32-bit floats with nine digits.
std::string float_text(float f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", double(f));
    return buf;
}

// Splits at spaces, and a run of spaces counts as one. The words are views into the line, so they
// last only as long as the text behind it.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const size_t j = line.find(' ', i);
        const size_t e = j == std::string_view::npos ? line.size() : j;
        // After trailing spaces i and e are both the line's end, and no empty word is added.
        if (e > i) out.push_back(line.substr(i, e - i));
        i = e;
    }
    return out;
}

bool to_int(std::string_view w, int32_t& out) {
    // Eleven characters are just enough for "-2147483648".
    if (w.empty() || w.size() > 11) return false;
    const std::string s(w);
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // The end check refuses trailing characters, as in "12x". out is written only on success, so a
    // caller's default survives a bad word.
    if (end != s.c_str() + s.size() || v < INT32_MIN || v > INT32_MAX) return false;
    out = int32_t(v);
    return true;
}

bool to_float(std::string_view w, float& out) {
    if (w.empty() || w.size() > 24) return false;
    const std::string s(w);
    char* end = nullptr;
    const float v = std::strtof(s.c_str(), &end);
    // Written as !(v >= 0) so that NaN fails as well; the upper limit turns away infinity.
    if (end != s.c_str() + s.size() || !(v >= 0.0f) || v > 1e7f) return false;
    out = v;
    return true;
}

// The rest of the line after its first word (titles have spaces).
std::string_view rest(std::string_view line) {
    const size_t sp = line.find(' ');
    return sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
}

int32_t sequence_of(std::string_view name) {
    // replays/replay-000012.lbr
    const size_t dash = name.rfind('-'), dot = name.rfind(".lbr");
    // With the dot before the dash, the length taken below would wrap round to a huge number.
    if (dash == std::string_view::npos || dot == std::string_view::npos || dot <= dash) return -1;
    int32_t n = -1;
    return to_int(name.substr(dash + 1, dot - dash - 1), n) ? n : -1;
}

// Decides which files are numbered, listed and pruned. "replays/practice.lbr" lacks the prefix, so
// the practice replay is left out of all three.
bool is_kept_replay(std::string_view name) {
    return name.starts_with("replays/replay-") && name.ends_with(".lbr") && sequence_of(name) >= 0;
}

}  // namespace

// The first match wins if a name was recorded twice; no value means the replay has no such
// setting, which differs from a stored 0.
std::optional<int32_t> Replay::setting(std::string_view name) const {
    for (const auto& [k, v] : settings)
        if (k == name) return v;
    return std::nullopt;
}

std::string build_version() { return LB_VERSION; }

std::string replay_text(const Replay& r) {
    std::string s;
    auto line = [&](std::string_view a, std::string_view b) {
        s += a;
        s += ' ';
        s += b;
        s += '\n';
    };
    s += kMagic;
    s += '\n';
    line("rules", std::to_string(r.rules));
    // The parser wants exactly two words here, so an empty build is written as a dash.
    line("build", r.build.empty() ? std::string("-") : r.build);
    line("song", r.song_key);
    // A title is shown, never parsed: keep it on its line.
    std::string title = r.title;
    std::replace(title.begin(), title.end(), '\n', ' ');
    std::replace(title.begin(), title.end(), '\r', ' ');
    line("title", title);
    line("difficulty", std::to_string(r.difficulty));
    line("chart", r.chart.empty() ? std::string("-") : r.chart);
    // A setting's name has to be a single word, or the line no longer splits into three.
    for (const auto& [k, v] : r.settings) line("setting", k + " " + std::to_string(v));
    line("fps", std::to_string(r.fps));
    line("result", std::string(r.won ? "won " : "lost ") + std::to_string(r.score) + " " + std::to_string(r.misses) +
                       " " + std::to_string(r.best_combo));
    if (r.practice)
        line("practice", std::to_string(r.practice->rate_percent) + " " + std::to_string(r.practice->start_bar) + " " +
                             std::to_string(r.practice->bars) + " " + (r.practice->loop ? "1" : "0"));
    for (const Replay::Event& e : r.events)
        line("event", std::to_string(e.track) + " " + float_text(e.time) + " " + std::to_string(e.lane) +
                          (e.down ? " d" : " u"));
    // The hash is taken before line() appends anything, so it covers the text up to and including
    // the newline before "end".
    line("end", hex64(fnv1a(s)));
    return s;
}

// Starts by clearing out and fills it as it goes, so after a false answer it may hold part of a
// replay. Entries between the first line and the end line may come in any order; a repeated one
// replaces the earlier value, except settings and events, which add up.
bool parse_replay(std::string_view text, Replay& out, std::string& error) {
    out = Replay{};
    size_t pos = 0;
    int n = 0;
    bool seen_magic = false, seen_end = false, seen_song = false, seen_result = false;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) {
            error = "line " + std::to_string(n + 1) + ": the file stops in the middle of a line (cut short?)";
            return false;
        }
        const std::string_view line = text.substr(pos, nl - pos);
        // Kept for the end line, whose checksum covers the bytes before it.
        const size_t line_start = pos;
        pos = nl + 1;
        ++n;
        const std::string at = "line " + std::to_string(n) + ": ";
        if (!seen_magic) {
            if (line != kMagic) {
                error = at + "not a replay of this game";
                return false;
            }
            seen_magic = true;
            continue;
        }
        if (seen_end) {
            error = at + "more after the end line";
            return false;
        }
        const std::vector<std::string_view> w = words(line);
        if (w.empty()) {
            error = at + "empty line";
            return false;
        }
        const std::string_view key = w[0];
        bool ok = true;
        if (key == "end") {
            ok = w.size() == 2 && w[1] == hex64(fnv1a(text.substr(0, line_start)));
            if (!ok) {
                error = at + "the checksum does not match: the file is damaged";
                return false;
            }
            seen_end = true;
        } else if (key == "rules") {
            ok = w.size() == 2 && to_int(w[1], out.rules);
        } else if (key == "build") {
            ok = w.size() == 2;
            if (ok) out.build = std::string(w[1]);
        } else if (key == "song") {
            ok = w.size() == 2;
            if (ok) out.song_key = std::string(w[1]);
            seen_song = ok;
        } else if (key == "title") {
            // Taken from the raw line, since words() would lose double spaces. An empty title is
            // accepted.
            out.title = std::string(rest(line));
        } else if (key == "difficulty") {
            ok = w.size() == 2 && to_int(w[1], out.difficulty) && out.difficulty >= 0 && out.difficulty < 16;
        } else if (key == "chart") {
            ok = w.size() == 2;
            if (ok) out.chart = w[1] == "-" ? std::string() : std::string(w[1]);
        } else if (key == "setting") {
            int32_t v = 0;
            ok = w.size() == 3 && to_int(w[2], v);
            if (ok) out.settings.emplace_back(std::string(w[1]), v);
        } else if (key == "fps") {
            ok = w.size() == 2 && to_int(w[1], out.fps) && out.fps >= 0 && out.fps <= 1000;
        } else if (key == "result") {
            ok = w.size() == 5 && (w[1] == "won" || w[1] == "lost") && to_int(w[2], out.score) &&
                 to_int(w[3], out.misses) && to_int(w[4], out.best_combo);
            out.won = w.size() > 1 && w[1] == "won";
            seen_result = ok;
        } else if (key == "practice") {
            Replay::Practice p;
            int32_t loop = 0;
            ok = w.size() == 5 && to_int(w[1], p.rate_percent) && to_int(w[2], p.start_bar) && to_int(w[3], p.bars) &&
                 to_int(w[4], loop) && p.rate_percent >= 10 && p.rate_percent <= 400 && p.start_bar >= 0 &&
                 p.bars >= 0 && (loop == 0 || loop == 1);
            p.loop = loop == 1;
            if (ok) out.practice = p;
        } else if (key == "event") {
            Replay::Event e;
            // The count is tested first, so w[1] to w[4] are read only when they exist.
            ok = w.size() == 5 && to_int(w[1], e.track) && e.track >= 0 && to_float(w[2], e.time) &&
                 to_int(w[3], e.lane) && e.lane >= 1 && e.lane <= 4 && (w[4] == "d" || w[4] == "u");
            e.down = w.size() == 5 && w[4] == "d";
            if (ok && !out.events.empty()) {
                const Replay::Event& last = out.events.back();
                // Times may be equal, as when two lanes are pressed together, and start afresh
                // with a later track: after track 0 at 3.5 s, track 1 at 0.2 s is fine but track 0
                // at 3.0 s is not.
                ok = e.track > last.track || (e.track == last.track && e.time >= last.time);
                if (!ok) {
                    error = at + "an event earlier than the one before it";
                    return false;
                }
            }
            if (ok) out.events.push_back(e);
        } else {
            error = at + "unknown entry '" + std::string(key) + "'";
            return false;
        }
        if (!ok) {
            error = at + "a damaged '" + std::string(key) + "' entry";
            return false;
        }
    }
    if (!seen_magic) {
        error = "empty file";
        return false;
    }
    if (!seen_end) {
        error = "no end line: the file is cut short";
        return false;
    }
    if (!seen_song || !seen_result) {
        error = seen_song ? "no result line" : "no song line";
        return false;
    }
    return true;
}

bool replay_playable(const Replay& r, std::string& why) {
    // Older and newer rules are refused alike; only an exact match plays.
    if (r.rules != kReplayRules) {
        why = "recorded by a build that judges by other rules (build " + r.build + ", rules " +
              std::to_string(r.rules) + "; this build has rules " + std::to_string(kReplayRules) +
              "): it cannot be played back here";
        return false;
    }
    return true;
}

bool load_replay(std::string_view name, Replay& out, std::string& error) {
    lb::SaveFolder& folder = lb::save_folder();
    std::string read_error;
    const std::optional<std::string> bytes = folder.read(name, read_error);
    if (!bytes) {
        error = read_error;
        return false;
    }
    std::string why;
    if (!parse_replay(*bytes, out, why)) {
        error = folder.where(name) + " is damaged (" + why + "); it is not played";
        return false;
    }
    // When only the rules differ, out is already filled although the answer is false.
    if (!replay_playable(out, why)) {
        error = folder.where(name) + " was " + why;
        return false;
    }
    return true;
}

// Files that cannot be read, parsed or played stay in the list with their problem set, so the
// player can be told why.
std::vector<Replay_Entry> list_replays() {
    std::vector<Replay_Entry> out;
    lb::SaveFolder& folder = lb::save_folder();
    for (const std::string& name : folder.list(kReplayFolder)) {
        if (!is_kept_replay(name)) continue;
        Replay_Entry e;
        e.name = name;
        std::string error;
        if (const std::optional<std::string> bytes = folder.read(name, error)) {
            std::string why;
            if (!parse_replay(*bytes, e.replay, why)) {
                e.problem = "damaged (" + why + ")";
                // Drops what was parsed before the damage. A song key left here would make
                // drop_old_replays count the file and perhaps remove it.
                e.replay = Replay{};
            } else if (!replay_playable(e.replay, why)) {
                // The parsed fields stay, so a replay of other rules still has its song and score
                // for the pruning.
                e.problem = why;
            }
        } else {
            e.problem = error;
        }
        out.push_back(std::move(e));
    }
    std::sort(out.begin(), out.end(),
              [](const Replay_Entry& a, const Replay_Entry& b) { return sequence_of(a.name) > sequence_of(b.name); });
    return out;
}

namespace {

// The newest kReplaysKept and each song and difficulty's best (the newest of
// equals) stay; a file that cannot be read is never removed.
void drop_old_replays() {
    const std::vector<Replay_Entry> all = list_replays();
    // The pointers lead into all, which must not change while they are in use.
    std::map<std::pair<std::string, int32_t>, const Replay_Entry*> best;
    for (const Replay_Entry& e : all) {
        if (!e.problem.empty() && e.replay.song_key.empty()) continue;
        auto& b = best[{e.replay.song_key, e.replay.difficulty}];
        if (!b || e.replay.score > b->replay.score) b = &e;   // newest first: equals keep the newer
    }
    int kept = 0;
    for (const Replay_Entry& e : all) {
        // Damaged and unreadable files have no song key. They are passed over before the count, so
        // they take none of the kReplaysKept places.
        if (e.replay.song_key.empty()) continue;
        if (kept < kReplaysKept) {
            ++kept;
            continue;
        }
        // With 22 good replays the two oldest reach this line, and either one stays if it is the
        // best of its song and difficulty.
        if (best[{e.replay.song_key, e.replay.difficulty}] == &e) continue;
        lb::save_folder().remove(e.name);
    }
}

}  // namespace

std::string save_replay(const Replay& r, std::string& error) {
    lb::SaveFolder& folder = lb::save_folder();
    // Overwrites the one practice file and returns before any numbering or pruning.
    if (r.practice) {
        if (!folder.write(kPracticeReplay, replay_text(r), error)) return {};
        return std::string(kPracticeReplay);
    }
    // One past the highest number rather than the count, since pruning leaves gaps: with 3 and 7
    // present the next is 8, where a count would give 3 and overwrite a replay.
    int32_t next = 1;
    for (const std::string& name : folder.list(kReplayFolder))
        if (is_kept_replay(name)) next = std::max(next, sequence_of(name) + 1);
    char file[64];
    std::snprintf(file, sizeof file, "replays/replay-%06d.lbr", int(next));
    if (!folder.write(file, replay_text(r), error)) return {};
    // Only after a successful write, so a failed save costs no old replay. The new file is already
    // listed and takes the first place.
    drop_old_replays();
    return file;
}

Replay_Request& replay_request() {
    static Replay_Request r;
    return r;
}
