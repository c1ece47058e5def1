/*
 * Turns score text into a Score, or throws a ScoreError with the line at fault. load_score reads a
 * file and hands its text to parse_score, which cuts each line into words and keeps track of the
 * open block. Outside a block the first word is a command; inside one the line belongs to that
 * pattern, phrase, drum pattern or section until 'end'. Sections refer to patterns, instruments
 * and kits by name, and these names are checked only after the last line, so definitions may
 * follow their use. 'repeat' is the exception: its section must stand above it.
 */
#include "score.h"

#include "platform/parse_number.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace lb::synth {

namespace {

// The result is empty for a blank or comment-only line, which parse_score then skips. A carriage
// return counts as whitespace, so CRLF line endings leave nothing behind in the last word.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> out;
    // '#' opens a comment only at the start of a word: f#4 is a pitch.
    size_t cut = std::string::npos;
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
            cut = i;
            break;
        }
    // Without a comment cut is still npos, and substr(0, npos) takes the whole line.
    std::istringstream in(line.substr(0, cut));
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

float to_float(const std::string& s, int line, const std::string& what) {
    float v = 0.0f;
    if (!lb::parse_number(s, v)) throw ScoreError(line, what + ": '" + s + "' is not a number");
    return v;
}

int to_int(const std::string& s, int line, const std::string& what) {
    int v = 0;
    if (!lb::parse_number(s, v)) throw ScoreError(line, what + ": '" + s + "' is not a whole number");
    return v;
}

// Both limits are allowed values: sustain=1 passes, while sustain=1.1 throws "sustain=1.1 is
// outside 0..1".
void check_range(float v, float lo, float hi, int line, const std::string& key) {
    if (v < lo || v > hi) {
        std::ostringstream m;
        m << key << "=" << v << " is outside " << lo << ".." << hi;
        throw ScoreError(line, m.str());
    }
}

Wave to_wave(const std::string& s, int line) {
    if (s == "saw") return Wave::Saw;
    if (s == "square") return Wave::Square;
    if (s == "triangle") return Wave::Triangle;
    if (s == "sine") return Wave::Sine;
    if (s == "noise") return Wave::Noise;
    throw ScoreError(line, "unknown wave '" + s + "' (saw, square, triangle, sine, noise)");
}

// "c4" = 60, "f#3", "bb5".
int parse_pitch(const std::string& s, int line) {
    // Semitones above c, indexed by letter from a. The values drop back to 0 at c because that is
    // where the octave number changes.
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    if (s.size() < 2 || s[0] < 'a' || s[0] > 'g') throw ScoreError(line, "bad pitch '" + s + "' (use e.g. c4, f#3, bb2)");
    int semis = base[s[0] - 'a'];
    size_t i = 1;
    // The letter b is both a note and the flat sign. It is a flat only as the second character
    // with something after it, so b4 is the note b and bb4 is b flat.
    if (s[i] == '#') {
        ++semis;
        ++i;
    } else if (s[i] == 'b' && i + 1 < s.size()) {
        --semis;
        ++i;
    }
    const int octave = to_int(s.substr(i), line, "octave of '" + s + "'");
    if (octave < 0 || octave > 8) throw ScoreError(line, "octave of '" + s + "' is outside 0..8");
    // The + 1 puts c4 at 12 * 5 + 0 = 60. Accidentals are not wrapped within the octave: cb4 gives
    // 59, the same as b3, and b#4 gives 72, the same as c5.
    return 12 * (octave + 1) + semis;
}

struct KeyValue {
    std::string key, value;
};

// Cuts at the first '=', and neither side may be empty. A further '=' stays in the value, for the
// value's own parser to judge.
KeyValue key_value(const std::string& tok, int line) {
    const auto eq = tok.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == tok.size()) throw ScoreError(line, "expected key=value, got '" + tok + "'");
    return {tok.substr(0, eq), tok.substr(eq + 1)};
}

// Settings that are not given keep the defaults from Instrument, and a repeated key overwrites the
// earlier value. octave goes through the float path and is cut toward zero, so 1.5 becomes 1.
void set_instrument(Instrument& in, const KeyValue& kv, int line) {
    // Reads and checks the value of the current pair, so each branch states only its limits. It
    // runs after the key has matched, so an unknown key is reported before a bad number is.
    const auto f = [&](float lo, float hi) {
        const float v = to_float(kv.value, line, kv.key);
        check_range(v, lo, hi, line, kv.key);
        return v;
    };
    const std::string& k = kv.key;
    if (k == "wave") in.wave = to_wave(kv.value, line);
    else if (k == "wave2") in.wave2 = to_wave(kv.value, line);
    else if (k == "mix2") in.mix2 = f(0, 1);
    else if (k == "detune") in.detune = f(-100, 100);
    else if (k == "pw") in.pw = f(0.05f, 0.95f);
    else if (k == "attack") in.attack = f(0.0005f, 4);
    else if (k == "decay") in.decay = f(0.001f, 8);
    else if (k == "sustain") in.sustain = f(0, 1);
    else if (k == "release") in.release = f(0.002f, 8);
    else if (k == "gate") in.gate = f(0.05f, 1);
    else if (k == "cutoff") in.cutoff = f(40, 20000);
    else if (k == "reso") in.reso = f(0, 0.95f);
    else if (k == "fenv") in.fenv = f(0, 16000);
    else if (k == "fdecay") in.fdecay = f(0.001f, 8);
    else if (k == "gain") in.gain = f(0, 4);
    else if (k == "pan") in.pan = f(-1, 1);
    else if (k == "octave") in.octave = static_cast<int>(f(-4, 4));
    else if (k == "vib") in.vib = f(0, 200);
    else if (k == "vibrate") in.vibrate = f(0.1f, 20);
    else if (k == "bend") in.bend = f(-48, 48);
    else if (k == "chorus") in.chorus = f(0, 1);
    else if (k == "delay") in.delay = f(0, 1);
    else if (k == "reverb") in.reverb = f(0, 1);
    else throw ScoreError(line, "unknown instrument setting '" + k + "'");
}

// The result indexes both Kit::gain and DrumPattern::rows, so it must follow the Drum enum. On -1
// the caller decides: set_kit goes on to its other keys, a drums block throws.
int drum_index(const std::string& s) {
    if (s == "kick") return static_cast<int>(Drum::Kick);
    if (s == "snare") return static_cast<int>(Drum::Snare);
    if (s == "hat") return static_cast<int>(Drum::Hat);
    if (s == "ohat") return static_cast<int>(Drum::OpenHat);
    if (s == "clap") return static_cast<int>(Drum::Clap);
    return -1;
}

void set_kit(Kit& kit, const KeyValue& kv, int line) {
    const auto f = [&](float lo, float hi) {
        const float v = to_float(kv.value, line, kv.key);
        check_range(v, lo, hi, line, kv.key);
        return v;
    };
    const std::string& k = kv.key;
    // A drum's name used as a key sets that drum's gain, as in snare=0.8.
    if (const int d = drum_index(k); d >= 0) kit.gain[d] = f(0, 4);
    else if (k == "kick_pitch") kit.tuning.kick_pitch = f(20, 200);
    else if (k == "kick_decay") kit.tuning.kick_decay = f(0.05f, 2);
    else if (k == "snare_pitch") kit.tuning.snare_pitch = f(80, 600);
    else if (k == "snare_decay") kit.tuning.snare_decay = f(0.03f, 1);
    else if (k == "hat_decay") kit.tuning.hat_decay = f(0.01f, 0.5f);
    else if (k == "hat_tone") kit.tuning.hat_tone = f(2000, 16000);
    else if (k == "reverb") kit.reverb = f(0, 1);
    else if (k == "delay") kit.delay = f(0, 1);
    else throw ScoreError(line, "unknown kit setting '" + k + "'");
}

// "name", "name+5", "name-2", "name*3".
std::vector<PatternRef> parse_ref(const std::string& tok, int line) {
    // The repeat count is cut off first and the transposition second, so the two combine as
    // name+5*3: three references, each transposed by 5.
    std::string name = tok;
    int transpose = 0, times = 1;
    if (const auto star = name.find('*'); star != std::string::npos) {
        times = to_int(name.substr(star + 1), line, "repeat count");
        if (times < 1 || times > 64) throw ScoreError(line, "repeat count of '" + tok + "' is outside 1..64");
        name.resize(star);
    }
    // The first sign ends the name, so pattern names must not contain + or - further in. A sign in
    // front is left as part of the name.
    if (const auto sign = name.find_first_of("+-"); sign != std::string::npos && sign > 0) {
        // The plus is dropped but the minus is kept as part of the number: name+5 reads "5",
        // name-2 reads "-2".
        const std::string num = name.substr(sign + (name[sign] == '+' ? 1 : 0));
        transpose = to_int(num, line, "transposition");
        name.resize(sign);
    }
    if (name.empty()) throw ScoreError(line, "missing pattern name in '" + tok + "'");
    // Repeats are written out as equal entries, so code that walks the references needs no repeat
    // count.
    return std::vector<PatternRef>(static_cast<size_t>(times), PatternRef{name, transpose, line});
}

// Appends the words of one line to p. p.length is the write position, so each note starts where
// the one before it ends. last_len belongs to the caller and carries over to the next line of the
// block: "c4:4 e4 g4" gives three notes of 4 steps, at 0, 4 and 8.
void parse_notes(Pattern& p, const std::vector<std::string>& words, int line, int& last_len) {
    for (const std::string& w : words) {
        // The mark itself takes no steps, so one at the very start of a pattern or two in a row
        // also pass.
        if (w == "|") {
            // Bar line: catches a phrase whose lengths do not add up.
            if (p.length % k_steps_per_bar != 0)
                throw ScoreError(line, "bar line after " + std::to_string(p.length) + " steps, not at the end of a bar");
            continue;
        }
        Note n;
        n.line = line;
        std::string body = w;
        n.len = last_len;
        if (const auto colon = w.find(':'); colon != std::string::npos) {
            n.len = to_int(w.substr(colon + 1), line, "length of '" + w + "'");
            if (n.len < 1 || n.len > 256) throw ScoreError(line, "length of '" + w + "' is outside 1..256 steps");
            body = w.substr(0, colon);
        }
        // Rests set the default length too: in "r:4 c4" the c4 also lasts 4 steps.
        last_len = n.len;
        // A rest keeps its pitches empty but is still stored and still moves p.length on.
        if (body != "r") {
            size_t start = 0;
            // Takes a chord such as c4+e4+g4 apart. The <= lets an empty last piece through, so
            // "c4+" reaches parse_pitch with empty text and throws instead of passing as c4.
            while (start <= body.size()) {
                const auto plus = body.find('+', start);
                const std::string one = body.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
                n.pitches.push_back(parse_pitch(one, line));
                if (plus == std::string::npos) break;
                start = plus + 1;
            }
        }
        n.step = p.length;
        p.length += n.len;
        p.notes.push_back(n);
    }
}

}  // namespace

// Walks the placements, not the sections, so a repeated section counts again. A 4-bar section with
// one repeat has 2 * 4 * 16 = 128 steps, which at tempo 120 (0.125 s a step) last 16 seconds.
int Score::total_steps() const {
    int steps = 0;
    for (const Placement& pl : order) steps += sections[static_cast<size_t>(pl.section)].bars * k_steps_per_bar;
    return steps;
}

// Returns null for an unknown name. The pointer leads into the instruments vector, so it must not
// be kept once that vector changes or the Score is gone.
const Instrument* Score::instrument(const std::string& name) const {
    for (const Instrument& i : instruments)
        if (i.name == name) return &i;
    return nullptr;
}

// Null and pointer lifetime work as for instrument().
const Kit* Score::kit(const std::string& name) const {
    for (const Kit& k : kits)
        if (k.name == name) return &k;
    return nullptr;
}

// Stops at the first problem. The score is built in a local, so a throw never leaves the caller
// with a half-filled one.
Score parse_score(const std::string& text, const std::string& file) {
    Score sc;
    sc.file = file;
    enum class Block { None, Pattern, Phrase, Drums, Section } block = Block::None;
    // cur_pattern and cur_drums point at map entries, which stay in place as the maps grow.
    // cur_section points into a vector that may move when it grows, so it is set again after each
    // push_back; no section can be added while one is open.
    Pattern* cur_pattern = nullptr;
    DrumPattern* cur_drums = nullptr;
    Section* cur_section = nullptr;
    int block_line = 0, last_len = 2;
    std::set<std::string> names;  // instruments and kits share one namespace
    bool have_tempo = false;

    const auto define = [&](const std::string& name, int line) {
        // In a section these two words start a phrase line, so an instrument or kit with such a
        // name could never be given a track.
        if (name == "opponent" || name == "player") throw ScoreError(line, "'" + name + "' is reserved for the sung phrases");
        if (!names.insert(name).second) throw ScoreError(line, "'" + name + "' is defined twice");
    };

    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        // Counted before blank lines are skipped, so the numbers match the file. They start at 1,
        // which leaves 0 free to mean "no line".
        ++line;
        const auto w = split(raw);
        if (w.empty()) continue;
        const std::string& cmd = w[0];
        if (block != Block::None && cmd == "end") {
            if (w.size() != 1) throw ScoreError(line, "'end' takes nothing after it");
            // Length is what counts here: a pattern of rests alone passes, one without any steps
            // does not. The error points at the line that opened the block.
            if ((block == Block::Pattern || block == Block::Phrase) && cur_pattern->length == 0)
                throw ScoreError(block_line, "'" + cur_pattern->name + "' has no notes");
            if (block == Block::Drums && cur_drums->length == 0) throw ScoreError(block_line, "'" + cur_drums->name + "' has no rows");
            // Closing a section also places it, so its definition plays once where it stands and
            // 'repeat' adds further plays. The open section is the last in the vector, hence
            // size() - 1.
            if (block == Block::Section) sc.order.push_back({static_cast<int>(sc.sections.size() - 1), cur_section->line});
            block = Block::None;
            continue;
        }
        switch (block) {
        case Block::Pattern:
        case Block::Phrase:
            parse_notes(*cur_pattern, w, line, last_len);
            // parse_notes takes chords of any size, so the limit for phrases is applied here. The
            // loop covers the whole phrase so far, and n.line keeps the message on the right line.
            if (block == Block::Phrase)
                for (const Note& n : cur_pattern->notes)
                    if (n.pitches.size() > 2) throw ScoreError(n.line, "a sung phrase has at most two notes at once");
            continue;
        case Block::Drums: {
            const int d = drum_index(cmd);
            if (d < 0) throw ScoreError(line, "unknown drum '" + cmd + "' (kick, snare, hat, ohat, clap)");
            if (w.size() < 2) throw ScoreError(line, "drum row '" + cmd + "' has no steps");
            std::string steps;
            for (size_t i = 1; i < w.size(); ++i) steps += w[i];  // spaces may group the bar
            // Length 0 means no row has been read yet, so the first row fixes the length for the
            // rest. "x... x..." is joined to 8 steps, with hits at 0 and 4.
            if (cur_drums->length != 0 && static_cast<int>(steps.size()) != cur_drums->length)
                throw ScoreError(line, "drum row '" + cmd + "' has " + std::to_string(steps.size()) + " steps, the rows above have " +
                                           std::to_string(cur_drums->length));
            cur_drums->length = static_cast<int>(steps.size());
            for (size_t i = 0; i < steps.size(); ++i) {
                const char c = steps[i];
                // Zero stands for a rest: '.' and '-' leave it so, taking up a step without
                // storing a hit.
                float vel = 0.0f;
                if (c == 'X') vel = 1.0f;
                else if (c == 'x') vel = 0.72f;
                else if (c == 'g') vel = 0.35f;
                else if (c != '.' && c != '-') throw ScoreError(line, std::string("bad drum step '") + c + "' (X x g . -)");
                // A second row for the same drum adds to the same list, so hits are in step order
                // only within one row.
                if (vel > 0.0f) cur_drums->rows[d].push_back({static_cast<int>(i), vel});
            }
            continue;
        }
        case Block::Section: {
            if (cmd == "opponent" || cmd == "player") {
                if (w.size() != 3) throw ScoreError(line, "expected '" + cmd + " BAR PHRASE'");
                PhraseUse u;
                u.role = cmd == "player" ? Role::Player : Role::Opponent;
                u.bar = to_int(w[1], line, "bar");
                // Bars count from 0 within the section: a 4-bar section accepts 0 to 3.
                if (u.bar < 0 || u.bar >= cur_section->bars) throw ScoreError(line, "bar " + w[1] + " is outside the section");
                const auto refs = parse_ref(w[2], line);
                if (refs.size() != 1) throw ScoreError(line, "a phrase cannot be repeated with '*'; place it again");
                u.phrase = refs[0];
                cur_section->phrases.push_back(u);
            } else {
                if (w.size() < 2) throw ScoreError(line, "expected 'INSTRUMENT PATTERN...'");
                TrackUse t;
                // Whether this names an instrument or a kit is settled after the last line, since
                // either may be defined further down.
                t.target = cmd;
                t.line = line;
                for (size_t i = 1; i < w.size(); ++i) {
                    auto refs = parse_ref(w[i], line);
                    // Repeats are spread out in written order: "a*2 b" becomes a, a, b.
                    t.patterns.insert(t.patterns.end(), refs.begin(), refs.end());
                }
                cur_section->tracks.push_back(std::move(t));
            }
            continue;
        }
        case Block::None:
            break;
        }

        // n includes the command word, so want(2) asks for one value and want(1) for none.
        const auto want = [&](size_t n) {
            if (w.size() != n) throw ScoreError(line, "'" + cmd + "' takes " + std::to_string(n - 1) + " value(s)");
        };
        if (cmd == "tempo") {
            want(2);
            sc.tempo = to_float(w[1], line, "tempo");
            check_range(sc.tempo, 30, 300, line, "tempo");
            have_tempo = true;
        } else if (cmd == "tail") {
            want(2);
            sc.tail = to_float(w[1], line, "tail");
            check_range(sc.tail, 0, 20, line, "tail");
        } else if (cmd == "length") {
            want(2);
            sc.length = to_float(w[1], line, "length");
            // The lower limit stays above 0 because clip_seconds() takes a length of 0 as not
            // given. That function ignores the length when loop is set, and adds the tail only
            // when neither is used.
            check_range(sc.length, 0.01f, 600, line, "length");
        } else if (cmd == "loop") {
            want(1);
            sc.loop = true;
        } else if (cmd == "note_speed") {
            want(2);
            sc.note_speed = to_float(w[1], line, "note_speed");
            check_range(sc.note_speed, 1, 500, line, "note_speed");
        } else if (cmd == "hold_steps") {
            want(2);
            sc.hold_steps = to_int(w[1], line, "hold_steps");
            if (sc.hold_steps < 2) throw ScoreError(line, "hold_steps must be at least 2");
        } else if (cmd == "voices") {
            want(3);
            sc.opponent_voice = w[1];
            sc.player_voice = w[2];
            // Also serves as the sign that the command was given, tested below once a phrase is
            // known to be placed.
            sc.voices_line = line;
        } else if (cmd == "master") {
            for (size_t i = 1; i < w.size(); ++i) {
                const KeyValue kv = key_value(w[i], line);
                const float v = to_float(kv.value, line, kv.key);
                // The value is stored before it is checked, which does no harm because a throw
                // discards the whole score.
                if (kv.key == "delay") check_range(sc.master.delay_steps = v, 0, 32, line, kv.key);
                else if (kv.key == "feedback") check_range(sc.master.feedback = v, 0, 0.9f, line, kv.key);
                else if (kv.key == "room") check_range(sc.master.room = v, 0, 0.95f, line, kv.key);
                else if (kv.key == "rms") check_range(sc.master.rms_db = v, -40, -6, line, kv.key);
                else if (kv.key == "peak") {
                    check_range(sc.master.peak_db = v, -30, -1, line, kv.key);
                    // Giving a peak switches the way of levelling. An rms setting does not switch
                    // it back, whichever comes first.
                    sc.master.by_peak = true;
                } else
                    throw ScoreError(line, "unknown master setting '" + kv.key + "'");
            }
        } else if (cmd == "instrument" || cmd == "kit") {
            if (w.size() < 2) throw ScoreError(line, "'" + cmd + "' needs a name");
            define(w[1], line);
            if (cmd == "instrument") {
                Instrument ins;
                ins.name = w[1];
                ins.line = line;
                for (size_t i = 2; i < w.size(); ++i) set_instrument(ins, key_value(w[i], line), line);
                sc.instruments.push_back(ins);
            } else {
                Kit kit;
                kit.name = w[1];
                kit.line = line;
                for (size_t i = 2; i < w.size(); ++i) set_kit(kit, key_value(w[i], line), line);
                sc.kits.push_back(kit);
            }
        } else if (cmd == "pattern" || cmd == "phrase" || cmd == "drums") {
            want(2);
            block_line = line;
            // Starts over at half a beat, so that a length from the previous block does not leak
            // into this one.
            last_len = 2;
            const std::string& name = w[1];
            // The three tables share their names, so a pattern, a phrase and a drum pattern cannot
            // be called the same.
            if (sc.patterns.count(name) || sc.phrases.count(name) || sc.drums.count(name))
                throw ScoreError(line, "pattern '" + name + "' is defined twice");
            if (cmd == "drums") {
                cur_drums = &sc.drums[name];
                cur_drums->name = name;
                cur_drums->line = line;
                block = Block::Drums;
            } else {
                auto& table = cmd == "pattern" ? sc.patterns : sc.phrases;
                cur_pattern = &table[name];
                cur_pattern->name = name;
                cur_pattern->line = line;
                block = cmd == "pattern" ? Block::Pattern : Block::Phrase;
            }
        } else if (cmd == "section") {
            want(3);
            // 'repeat' finds sections by name, so a name must lead to just one.
            for (const Section& s : sc.sections)
                if (s.name == w[1]) throw ScoreError(line, "section '" + w[1] + "' is defined twice (use 'repeat')");
            Section s;
            s.name = w[1];
            s.bars = to_int(w[2], line, "bars");
            if (s.bars < 1 || s.bars > 256) throw ScoreError(line, "section length must be 1..256 bars");
            s.line = line;
            sc.sections.push_back(std::move(s));
            cur_section = &sc.sections.back();
            block = Block::Section;
        } else if (cmd == "repeat") {
            if (w.size() < 2) throw ScoreError(line, "'repeat' needs section names");
            for (size_t i = 1; i < w.size(); ++i) {
                const auto it = std::find_if(sc.sections.begin(), sc.sections.end(), [&](const Section& s) { return s.name == w[i]; });
                if (it == sc.sections.end()) throw ScoreError(line, "no section '" + w[i] + "' above");
                // Stored as an index because the vector may still grow. The line is that of the
                // 'repeat', not of the section's definition.
                sc.order.push_back({static_cast<int>(it - sc.sections.begin()), line});
            }
        } else {
            throw ScoreError(line, "unknown command '" + cmd + "'");
        }
    }
    if (block != Block::None) throw ScoreError(block_line, "block is not closed with 'end'");
    if (!have_tempo) throw ScoreError(0, "no 'tempo' line");
    if (sc.order.empty()) throw ScoreError(0, "no sections");

    // Names used in sections must exist, with the right kind.
    bool any_phrase = false;
    for (const Section& s : sc.sections) {
        for (const TrackUse& t : s.tracks) {
            // A name is either a kit or an instrument, never both, so this alone decides which
            // table the patterns must be in.
            const bool is_kit = sc.kit(t.target) != nullptr;
            if (!is_kit && !sc.instrument(t.target)) throw ScoreError(t.line, "no instrument or kit '" + t.target + "'");
            for (const PatternRef& r : t.patterns) {
                if (is_kit && !sc.drums.count(r.name)) throw ScoreError(r.line, "no drum pattern '" + r.name + "' for kit '" + t.target + "'");
                if (!is_kit && !sc.patterns.count(r.name)) throw ScoreError(r.line, "no pattern '" + r.name + "' for '" + t.target + "'");
            }
        }
        for (const PhraseUse& p : s.phrases) {
            any_phrase = true;
            const auto it = sc.phrases.find(p.phrase.name);
            if (it == sc.phrases.end()) throw ScoreError(p.phrase.line, "no phrase '" + p.phrase.name + "'");
            // Both sides are in steps. In a 4-bar section (64 steps) a 32-step phrase fits at bar
            // 2, as 32 + 32 = 64, but not at bar 3, as 48 + 32 = 80. Track patterns get no such
            // check here.
            if (p.bar * k_steps_per_bar + it->second.length > s.bars * k_steps_per_bar)
                throw ScoreError(p.phrase.line, "phrase '" + p.phrase.name + "' runs past the end of section '" + s.name + "'");
        }
    }
    // A score without phrases needs no voices. Once one phrase is placed, both voices must name an
    // instrument, even if only one of them sings.
    if (any_phrase) {
        if (sc.voices_line == 0) throw ScoreError(0, "phrases are placed but no 'voices OPPONENT PLAYER' line says who sings them");
        if (!sc.instrument(sc.opponent_voice)) throw ScoreError(sc.voices_line, "no instrument '" + sc.opponent_voice + "'");
        if (!sc.instrument(sc.player_voice)) throw ScoreError(sc.voices_line, "no instrument '" + sc.player_voice + "'");
    }
    return sc;
}

Score load_score(const std::string& path) {
    // Binary mode passes line endings through as they are, and split drops the carriage returns.
    // An empty file opens fine and then fails in parse_score for lack of a tempo.
    std::ifstream f(path, std::ios::binary);
    if (!f) throw ScoreError(0, "cannot read the file");
    std::ostringstream ss;
    ss << f.rdbuf();
    return parse_score(ss.str(), path);
}

}  // namespace lb::synth
