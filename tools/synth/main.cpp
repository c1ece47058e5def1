// lb-synth: renders the game's music, sounds and note charts from score files.
//
//   lb-synth song  --score FILE.score --song song.json --out DIR
//        DIR/music.ogg, DIR/player.json, DIR/opponent.json
//   lb-synth sound --score FILE.score --out FILE.ogg|FILE.wav [--sung-only]
//        (--sung-only: just the two singing voices, dry, for checking)
//   lb-synth voice --out FILE.ogg --pitch MIDI [--wav SPEECH.wav] [--big]
//        a countdown call: the spoken word over a synth hit (a blip alone
//        without --wav)
//
// Score format (one statement per line, '#' starts a comment):
//
//   tempo 120                 beats per minute; a bar is 4 beats of 4 steps
//   tail 2                    seconds of ring-out after the last bar
//   length 0.2                cut the clip to this many seconds (short sounds)
//   loop                      the end wraps onto the start (seamless loop)
//   note_speed 50             the charts' Speed term
//   hold_steps 6              sung notes this many steps or longer are holds
//   master delay=3 feedback=0.35 room=0.8 rms=-16    (delay in steps)
//   master peak=-3            level a short sound by its peak instead
//
//   instrument NAME key=value ...
//       wave=saw|square|triangle|sine|noise  wave2=..  mix2=0..1  detune=cents
//       pw=0.5  attack= decay= sustain= release= (seconds, sustain 0..1)
//       gate=0.9 (part of the written length before release)
//       cutoff=Hz reso=0..1 fenv=Hz fdecay=s (low-pass and its envelope)
//       gain= pan=-1..1 octave=N vib=cents vibrate=Hz bend=semitones
//       chorus= delay= reverb= (send amounts 0..1)
//   kit NAME kick= snare= hat= ohat= clap= (gains) kick_pitch= kick_decay=
//       snare_pitch= snare_decay= hat_decay= hat_tone= reverb= delay=
//
//   pattern NAME ... end      notes for an instrument
//   phrase NAME ... end       notes sung by the opponent or the player
//       tokens PITCH[:STEPS], e.g. "c4:4 eb4 g4:2 r:2 c4+g4:8"; PITCH is
//       a letter, '#' or 'b', an octave (c4 = middle C); "r" is a rest; '+'
//       joins notes into a chord (two at most in a phrase); a missing length
//       repeats the one before (the first defaults to 2 steps); "|" is a
//       bar line and must fall where a bar ends
//   drums NAME ... end        one row per drum, one character per step:
//       kick|snare|hat|ohat|clap  X (accent) x (hit) g (ghost) . or - (rest)
//
//   voices OPPONENT PLAYER    the instruments that sing the phrases
//   section NAME BARS         a stretch of the song, placed where it stands
//       INSTRUMENT|KIT REF ...   patterns in turn, looped over the section;
//                                REF is NAME, NAME+N / NAME-N (semitones)
//                                or NAME*N (N times)
//       opponent BAR REF         the opponent sings a phrase from bar BAR
//       player BAR REF           the player answers
//   end
//   repeat NAME ...           places earlier sections again
//
// The sung phrases are both the melody heard and the charts: each sung note
// is one arrow arriving exactly at its onset, the lane following its height
// within the phrase, long notes becoming the player's holds. The opponent
// sings first; phrases never overlap.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "audio_io.h"
#include "chart.h"
#include "render.h"
#include "score.h"
#include "voice.h"

namespace {

using namespace lb::synth;

struct Args {
    std::string command;
    std::map<std::string, std::string> opts;
};

constexpr const char* k_usage =
    "usage: lb-synth song --score FILE --song song.json --out DIR\n"
    "       lb-synth sound --score FILE --out FILE.ogg [--sung-only]\n"
    "       lb-synth voice --out FILE.ogg --pitch MIDI [--wav SPEECH.wav] [--big]\n";

bool parse_args(int argc, char** argv, Args& a, std::string& err) {
    if (argc < 2) {
        err = "no command";
        return false;
    }
    a.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string k = argv[i];
        if (k.rfind("--", 0) != 0) {
            err = "unexpected argument '" + k + "'";
            return false;
        }
        if (k == "--big" || k == "--sung-only") {
            a.opts[k] = "1";
            continue;
        }
        if (i + 1 >= argc) {
            err = k + " needs a value";
            return false;
        }
        a.opts[k] = argv[++i];
    }
    return true;
}

std::string need(const Args& a, const std::string& key, std::string& err) {
    const auto it = a.opts.find(key);
    if (it == a.opts.end()) {
        if (err.empty()) err = "missing " + key;
        return "";
    }
    return it->second;
}

double db(float x) { return x > 0.0f ? 20.0 * std::log10(x) : -120.0; }

// "FILE:LINE: what" for a line, "FILE: what" for the whole file.
void print_error(const std::string& file, const ScoreError& e) {
    if (e.line() > 0)
        std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), e.line(), e.what());
    else
        std::fprintf(stderr, "%s: %s\n", file.c_str(), e.what());
}

bool write_text(const std::string& path, const std::string& text, std::string& err) {
    const std::string tmp = path + ".part";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << text;
        if (!f) {
            err = tmp + ": cannot write";
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        err = path + ": " + ec.message();
        return false;
    }
    return true;
}

void report(const std::string& name, const Stereo& audio, const RenderStats& st) {
    std::printf("%s: %.2f s, peak %.1f dBFS, rms %.1f dBFS, limiter %.1f dB", name.c_str(), static_cast<double>(audio.frames()) / k_rate,
                db(st.peak), db(st.rms), db(st.min_gain));
    if (st.sung_share > 0.0f) std::printf(", sung voices %.1f dB of the mix", db(st.sung_share));
    std::printf("\n");
}

int run_song(const Args& a) {
    std::string err;
    const std::string score_path = need(a, "--score", err), song_path = need(a, "--song", err), out = need(a, "--out", err);
    if (!err.empty()) {
        std::fprintf(stderr, "lb-synth: %s\n%s", err.c_str(), k_usage);
        return 2;
    }
    double level_speed = 0.0, bpm = 0.0;
    {
        std::ifstream f(song_path);
        if (!f) {
            std::fprintf(stderr, "%s: cannot read the file\n", song_path.c_str());
            return 1;
        }
        const auto j = nlohmann::json::parse(f, nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            std::fprintf(stderr, "%s: not valid JSON\n", song_path.c_str());
            return 1;
        }
        if (!j.contains("level_speed") || !j["level_speed"].is_number() || !j.contains("bpm") || !j["bpm"].is_number()) {
            std::fprintf(stderr, "%s: needs numbers \"level_speed\" and \"bpm\"\n", song_path.c_str());
            return 1;
        }
        level_speed = j["level_speed"].get<double>();
        bpm = j["bpm"].get<double>();
    }
    try {
        const Score sc = load_score(score_path);
        if (std::fabs(bpm - sc.tempo) > 0.01) {
            std::fprintf(stderr, "%s: \"bpm\" is %g but %s has tempo %g\n", song_path.c_str(), bpm, score_path.c_str(),
                         static_cast<double>(sc.tempo));
            return 1;
        }
        const Charts charts = make_charts(sc, level_speed);
        RenderStats st;
        const Stereo audio = render(sc, RenderOptions{}, &st);
        std::filesystem::create_directories(out);
        const std::string e1 = write_audio(out + "/music.ogg", audio);
        if (!e1.empty()) {
            std::fprintf(stderr, "%s\n", e1.c_str());
            return 1;
        }
        if (!write_text(out + "/player.json", chart_json(charts.player), err) ||
            !write_text(out + "/opponent.json", chart_json(charts.opponent), err)) {
            std::fprintf(stderr, "%s\n", err.c_str());
            return 1;
        }
        int holds = 0;
        for (const ChartNote& n : charts.player) holds += n.hold > 0;
        report(score_path, audio, st);
        std::printf("  %zu player notes (%d holds), %zu opponent notes, arrows travel %.2f s\n", charts.player.size(), holds,
                    charts.opponent.size(), travel_seconds(level_speed, sc.note_speed));
    } catch (const ScoreError& e) {
        print_error(score_path, e);
        return 1;
    }
    return 0;
}

int run_sound(const Args& a) {
    std::string err;
    const std::string score_path = need(a, "--score", err), out = need(a, "--out", err);
    if (!err.empty()) {
        std::fprintf(stderr, "lb-synth: %s\n%s", err.c_str(), k_usage);
        return 2;
    }
    try {
        const Score sc = load_score(score_path);
        RenderStats st;
        RenderOptions opt;
        if (a.opts.count("--sung-only")) {
            opt.sung_only = true;
            opt.master = false;
        }
        const Stereo audio = render(sc, opt, &st);
        const std::string e = write_audio(out, audio);
        if (!e.empty()) {
            std::fprintf(stderr, "%s\n", e.c_str());
            return 1;
        }
        report(score_path, audio, st);
    } catch (const ScoreError& e) {
        print_error(score_path, e);
        return 1;
    }
    return 0;
}

int run_voice(const Args& a) {
    std::string err;
    const std::string out = need(a, "--out", err), pitch_s = need(a, "--pitch", err);
    if (!err.empty()) {
        std::fprintf(stderr, "lb-synth: %s\n%s", err.c_str(), k_usage);
        return 2;
    }
    int pitch = 0;
    try {
        size_t used = 0;
        pitch = std::stoi(pitch_s, &used);
        if (used != pitch_s.size() || pitch < 24 || pitch > 108) throw std::invalid_argument("range");
    } catch (const std::exception&) {
        std::fprintf(stderr, "lb-synth: --pitch '%s' is not a MIDI note 24-108\n", pitch_s.c_str());
        return 2;
    }
    std::vector<float> speech;
    const bool have_speech = a.opts.count("--wav") > 0;
    if (have_speech) {
        const std::string e = read_mono(a.opts.at("--wav"), speech);
        if (!e.empty()) {
            std::fprintf(stderr, "%s\n", e.c_str());
            return 1;
        }
    }
    const Stereo audio = make_call(have_speech ? &speech : nullptr, pitch, a.opts.count("--big") > 0);
    const std::string e = write_audio(out, audio);
    if (!e.empty()) {
        std::fprintf(stderr, "%s\n", e.c_str());
        return 1;
    }
    RenderStats st;
    st.peak = peak(audio);
    report(out, audio, st);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Args a;
    std::string err;
    if (!parse_args(argc, argv, a, err)) {
        std::fprintf(stderr, "lb-synth: %s\n%s", err.c_str(), k_usage);
        return 2;
    }
    try {
        if (a.command == "song") return run_song(a);
        if (a.command == "sound") return run_sound(a);
        if (a.command == "voice") return run_voice(a);
        if (a.command == "--help" || a.command == "-h") {
            std::fputs(k_usage, stdout);
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lb-synth: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "lb-synth: unknown command '%s'\n%s", a.command.c_str(), k_usage);
    return 2;
}
