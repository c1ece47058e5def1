// The player's songs folder as free play lists it: every folder's song,
// read once and kept in an index in the data folder (each song's names,
// length, difficulties and what the conversion changed, keyed by its files'
// sizes and modification times), so later launches read no music. The
// first launch scans on a worker thread (in small steps per frame where
// there are no threads) while the menus work; what it has found so far is
// listed. Songs keep the position they were found at for the whole run: a
// song's build index is the first one after the given scenes plus that.
//
//   song_library().open(songs_dir, song_index_file(data_dir), LibraryScan::Background);
//   song_library().poll();          // each frame: takes what the worker found
#pragma once

#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace lb {

struct SongDef;

// One difficulty of an imported song: a chart of one of its files.
struct LibraryChart {
    std::string slot;          // "EASY", "NORMAL" or "HARD" (a further chart: its own name)
    std::string name;          // the file's own name for it ("Challenge", an .osu version)
    int meter = 0;             // the file's rating
    int offer = 0;             // which of the folder's charts (imported_charts)
    std::string save_key;      // where its best score is kept
    float level_speed = 0;
    double lead_in = 0;        // seconds of silence before the music (lead_in_clip)
    int notes = 0;             // the player's notes
    std::string changes;       // what the conversion changed or left out ("" when nothing)
};

struct ImportedSong {
    std::string folder, title, artist;
    std::string music;         // content path, "imported/<folder>/<file>"
    double length = 0;         // seconds of music
    float bpm = 0;
    double preview_start = -1; // seconds; negative: the file gives none
    double preview_length = 0;
    std::vector<LibraryChart> charts;   // easiest first
    std::string problem;       // why it cannot be played, naming the file
    bool playable() const { return problem.empty() && !charts.empty(); }
};

// A folder's files by name, size and modification time: what an index
// entry is valid for.
struct FolderStamp {
    struct File {
        std::string name;
        uint64_t size = 0;
        int64_t mtime_ns = 0;
        bool operator==(const File&) const = default;
    };
    std::vector<File> files;
    bool operator==(const FolderStamp&) const = default;
};

// Reads and converts one song folder at every difficulty it has (its chart
// files and the two ends of its music file).
ImportedSong scan_song_folder(const std::filesystem::path& dir, const std::string& folder);

// Converts `chart` of `song` again from its file, as a song scene is built.
// False with `error` naming the file when it no longer converts.
bool load_library_chart(const std::filesystem::path& dir, const ImportedSong& song, const LibraryChart& chart,
                        SongDef& out, std::string& error);

// The files of `dir`/`folder` as an index keys them. False with `why` when
// the folder cannot be listed (a link that loops, no access).
bool stamp_folder(const std::filesystem::path& dir, const std::string& folder, FolderStamp& out, std::string& why);

// The index file: folders with their stamps and songs. Reading a missing,
// damaged or older file gives an empty index (everything is scanned again).
struct IndexEntry { FolderStamp stamp; ImportedSong song; };
using SongIndex = std::map<std::string, IndexEntry>;
SongIndex read_song_index(const std::filesystem::path& file);
bool write_song_index(const std::filesystem::path& file, const SongIndex& index, std::string& error);

// The chart free play played before songs had difficulties (its key has no
// difficulty name on the end): NORMAL, or the file's nearest to it.
size_t first_pick(const ImportedSong& song);

// One line of `lanebeat --list-songs`: "folder: title - artist | EASY HARD |
// 3:05 | 128 BPM", or "folder: cannot play: why".
std::string song_list_line(const ImportedSong& song);
std::string length_text(double seconds);   // "3:05"

enum class LibraryScan {
    Now,          // every folder before open() returns (--list-songs)
    Deferred,     // every folder at once, when first asked for (poll, refresh, finish):
                  // the headless runner, whose start screen needs no song
    Background,   // on a worker thread
    Steps,        // a few folders per poll() (no threads)
};

class SongLibrary {
public:
    ~SongLibrary();
    // Starts over with `dir` (empty: no songs) and the index `index_file`
    // (empty: none kept).
    void open(std::filesystem::path dir, std::filesystem::path index_file, LibraryScan scan);
    void close();

    // Main thread, every frame: takes the songs found since (and in Steps
    // mode scans a few). Returns how many were added or changed.
    size_t poll();
    // Looks at the folder again (free play opens): new folders are added,
    // changed ones read again. A scan under way carries on.
    void refresh();
    void finish();                 // scan everything now
    bool scanning() const;

    const std::vector<ImportedSong>& songs() const { return songs_; }
    // Counts the changes poll() took: a list that shows songs() is out of
    // date when this moved.
    uint64_t generation() const { return generation_; }
    const std::filesystem::path& dir() const { return dir_; }

    // The difficulty picked for song `k` (an index into its charts): at
    // first the one it was played at before it had a choice (NORMAL, or the
    // file's nearest to it).
    size_t picked(size_t k) const;
    void pick(size_t k, size_t chart);
    const std::string& picked_key(size_t k) const;

    // Where the reasons songs cannot be played go as they are found (the error log).
    std::function<void(std::string_view)> on_problem;

    // Told after poll() added or changed songs, or a pick changed (the
    // build list and the save keys follow).
    std::vector<std::function<void()>> on_change;

private:
    struct Pass {
        std::vector<std::string> folders;   // in name order
        size_t next = 0;
        bool active = false;
    };
    void start_pass();
    bool scan_one();                       // false when the pass is done
    void end_pass();
    void worker();

    std::filesystem::path dir_, index_file_;
    LibraryScan mode_ = LibraryScan::Now;
    std::vector<ImportedSong> songs_;
    std::map<std::string, size_t> position_;   // folder -> index in songs_
    std::vector<size_t> picked_;
    uint64_t generation_ = 0;

    // The scan's own state: the worker's while it runs.
    SongIndex index_, seen_;
    std::map<std::string, std::pair<FolderStamp, std::string>> pushed_;   // what the list has: stamp, problem
    std::map<std::string, std::string> broken_;    // folders that cannot be followed, with why
    Pass pass_;
    bool index_dirty_ = false;
    bool index_read_ = false;     // the index file is read by the first pass
    bool scanned_ = false;        // a pass has ended

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<ImportedSong> found_;          // guarded by mutex_
    bool again_ = false, stop_ = false, busy_ = false;
    std::thread thread_;
};

SongLibrary& song_library();

// The index's place in a data folder (empty: none).
std::filesystem::path song_index_file(const std::filesystem::path& data_dir);

// `lanebeat --list-songs`: every folder of `dir` as one line on `out`,
// through the index in `data_dir` (kept up to date).
void print_song_list(const std::filesystem::path& dir, const std::filesystem::path& data_dir, std::FILE* out);

}  // namespace lb
