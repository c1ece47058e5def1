// Writes a quiet click track: a short decaying tick on every beat, louder
// on the first beat of each bar, so a test song's music has a steady pulse
// without anything large checked into git.
//
//   make_click_track OUT.wav SECONDS BPM
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s OUT.wav SECONDS BPM\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    const double bpm = std::atof(argv[3]);
    if (!(seconds > 0 && seconds < 600) || !(bpm > 0 && bpm < 1000)) {
        std::fprintf(stderr, "%s: SECONDS must be in (0, 600) and BPM in (0, 1000)\n", argv[0]);
        return 2;
    }
    const int rate = 44100;
    const int channels = 2;
    const auto frames = static_cast<sf_count_t>(seconds * rate);
    const double beat = 60.0 / bpm;

    std::vector<float> pcm(static_cast<size_t>(frames) * channels);
    for (sf_count_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const long n = long(t / beat);
        const double since = t - double(n) * beat;
        const bool downbeat = n % 4 == 0;
        const double freq = downbeat ? 1760.0 : 1320.0;
        const double amp = (downbeat ? 0.2 : 0.12) * std::exp(-since * 60.0);
        const float s = since < 0.08 ? float(amp * std::sin(2 * M_PI * freq * since)) : 0.0f;
        pcm[size_t(i) * 2] = s;
        pcm[size_t(i) * 2 + 1] = s;
    }

    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(argv[1], SFM_WRITE, &info);
    if (!f) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1], sf_strerror(nullptr));
        return 1;
    }
    const sf_count_t written = sf_writef_float(f, pcm.data(), frames);
    sf_close(f);
    if (written != frames) {
        std::fprintf(stderr, "%s: short write to %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
