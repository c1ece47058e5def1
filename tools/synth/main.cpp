// lb-synth: renders the game's music, sounds and note charts from score files.
//
//   lb-synth song|sound|voice [options]     (lb-synth --help lists them)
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
#include "cli/command_line.h"
#include "platform/parse_number.h"
#include "chart.h"
#include "render.h"
#include "score.h"
#include "voice.h"

namespace {

using namespace lb::synth;
namespace cli = lb::cli;

struct Args {
    std::string command;
    std::string score, song, out, wav;
    int pitch = -1;
    bool sung_only = false, big = false, help = false;
};

// Each command's options; the usage text is made from the same tables.
cli::Options song_options(Args& a) {
    return {
        {"--score", "FILE", "the score", cli::text(a.score)},
        {"--song", "song.json", "the song's description (its bpm and level speed)", cli::text(a.song)},
        {"--out", "DIR", "writes DIR/music.ogg, DIR/player.json and DIR/opponent.json", cli::text(a.out)},
        {"--help", "", "this text", cli::flag(a.help)},
    };
}

cli::Options sound_options(Args& a) {
    return {
        {"--score", "FILE", "the score", cli::text(a.score)},
        {"--out", "FILE", "the sound, .ogg or .wav", cli::text(a.out)},
        {"--sung-only", "", "just the two singing voices, dry, for checking", cli::flag(a.sung_only)},
        {"--help", "", "this text", cli::flag(a.help)},
    };
}

cli::Options voice_options(Args& a) {
    return {
        {"--out", "FILE", "the countdown call, .ogg or .wav", cli::text(a.out)},
        {"--pitch", "MIDI", "the synth hit's note, 24 to 108",
         [&a](std::string_view v, std::string& error) {
             if (lb::parse_number(v, a.pitch) && a.pitch >= 24 && a.pitch <= 108) return true;
             error = "option --pitch needs a MIDI note from 24 to 108, not '" + std::string(v) + "'";
             return false;
         }},
        {"--wav", "SPEECH.wav", "the spoken word over the hit (a blip alone without it)", cli::text(a.wav)},
        {"--big", "", "the bigger hit of the last call", cli::flag(a.big)},
        {"--help", "", "this text", cli::flag(a.help)},
    };
}

struct Command {
    const char* name;
    const char* what;
    cli::Options (*options)(Args&);
};
constexpr Command k_commands[] = {
    {"song", "the music and both charts of a song", song_options},
    {"sound", "a sound or a loop of music", sound_options},
    {"voice", "a countdown call", voice_options},
};

std::string usage() {
    std::string text = "Usage: lb-synth song|sound|voice [options]\n";
    for (const Command& c : k_commands) {
        Args unused;
        text += std::string("\nlb-synth ") + c.name + ": " + c.what + "\n" + cli::help(c.options(unused));
    }
    return text;
}

int usage_error(const std::string& message) {
    std::fprintf(stderr, "lb-synth: %s\nTry 'lb-synth --help'.\n", message.c_str());
    return 2;
}

// The options a command cannot do without, in the order they are named.
bool need(const Args& a, std::initializer_list<std::pair<const char*, bool>> given, std::string& err) {
    for (const auto& [name, ok] : given) {
        if (ok) continue;
        err = "the " + a.command + " command needs " + name;
        return false;
    }
    return true;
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

// Writes the audio, then decodes it again: what the game plays must not peak
// above k_max_peak_db. Returns "" or what went wrong.
std::string write_checked(const std::string& path, const Stereo& audio) {
    std::string e = write_audio(path, audio);
    if (!e.empty()) return e;
    double p = 0.0;
    e = file_peak_db(path, p);
    if (!e.empty()) return e;
    if (p > k_max_peak_db) {
        std::remove(path.c_str());
        char msg[160];
        std::snprintf(msg, sizeof msg, ": peaks at %.2f dBFS once encoded, above the %.1f dBFS the game allows", p, k_max_peak_db);
        return path + msg;
    }
    return "";
}

// The count-in's "go" lands on the music's first beat: the music makes room
// for it, then comes up to full level.
void duck_intro(Stereo& audio) {
    constexpr double hold_s = 0.35, rise_s = 0.45, depth = 0.4;   // -8 dB
    for (int64_t i = 0; i < audio.frames(); ++i) {
        const double t = static_cast<double>(i) / k_rate;
        if (t >= hold_s + rise_s) break;
        const double u = t < hold_s ? 0.0 : (t - hold_s) / rise_s;
        const float g = static_cast<float>(depth + (1.0 - depth) * 0.5 * (1.0 - std::cos(u * 3.141592653589793)));
        audio.data[2 * i] *= g;
        audio.data[2 * i + 1] *= g;
    }
}

void report(const std::string& name, const Stereo& audio, const RenderStats& st) {
    std::printf("%s: %.2f s, peak %.1f dBFS, rms %.1f dBFS, limiter %.1f dB", name.c_str(), static_cast<double>(audio.frames()) / k_rate,
                db(st.peak), db(st.rms), db(st.min_gain));
    if (st.sung_share > 0.0f) std::printf(", sung voices %.1f dB of the mix", db(st.sung_share));
    std::printf("\n");
}

int run_song(const Args& a) {
    std::string err;
    if (!need(a, {{"--score", !a.score.empty()}, {"--song", !a.song.empty()}, {"--out", !a.out.empty()}}, err))
        return usage_error(err);
    const std::string &score_path = a.score, &song_path = a.song, &out = a.out;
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
        Stereo audio = render(sc, RenderOptions{}, &st);
        duck_intro(audio);
        std::filesystem::create_directories(out);
        const std::string e1 = write_checked(out + "/music.ogg", audio);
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
    if (!need(a, {{"--score", !a.score.empty()}, {"--out", !a.out.empty()}}, err)) return usage_error(err);
    const std::string &score_path = a.score, &out = a.out;
    try {
        const Score sc = load_score(score_path);
        RenderStats st;
        RenderOptions opt;
        if (a.sung_only) {
            opt.sung_only = true;
            opt.master = false;
        }
        const Stereo audio = render(sc, opt, &st);
        const std::string e = write_checked(out, audio);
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
    if (!need(a, {{"--out", !a.out.empty()}, {"--pitch", a.pitch >= 0}}, err)) return usage_error(err);
    const std::string& out = a.out;
    const int pitch = a.pitch;
    std::vector<float> speech;
    const bool have_speech = !a.wav.empty();
    if (have_speech) {
        const std::string e = read_mono(a.wav, speech);
        if (!e.empty()) {
            std::fprintf(stderr, "%s\n", e.c_str());
            return 1;
        }
    }
    const Stereo audio = make_call(have_speech ? &speech : nullptr, pitch, a.big);
    const std::string e = write_checked(out, audio);
    if (!e.empty()) {
        std::fprintf(stderr, "%s\n", e.c_str());
        return 1;
    }
    RenderStats st;
    st.peak = peak(audio);
    double sum = 0.0;
    for (float x : audio.data) sum += static_cast<double>(x) * x;
    st.rms = audio.data.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(audio.data.size())));
    report(out, audio, st);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Args a;
    if (argc < 2) return usage_error("no command");
    a.command = argv[1];
    if (a.command == "--help" || a.command == "-h") {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    const Command* command = nullptr;
    for (const Command& c : k_commands)
        if (a.command == c.name) command = &c;
    if (!command) return usage_error("unknown command '" + a.command + "'");
    std::string err;
    if (!cli::parse(command->options(a), argc, argv, 2, err)) return usage_error(err);
    if (a.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    try {
        if (a.command == "song") return run_song(a);
        if (a.command == "sound") return run_sound(a);
        return run_voice(a);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lb-synth: %s\n", e.what());
        return 1;
    }
}
