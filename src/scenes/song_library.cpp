/*
 * Keeps a list of imported songs in step with a folder, reusing stored results for song folders
 * whose files have not changed. A pass lists the folders, stamps their files, takes a song from
 * the index or scans it, and writes the index back if something changed. Results queue in found_
 * until poll() moves them into songs_, so the list and its callbacks stay with the polling thread.
 * The scan mode decides who runs the pass: open() itself, the first poll, a worker thread, or
 * short steps inside poll. The queue and the worker's flags are shared under mutex_.
 */
#include "scenes/song_library.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "chart/import/chart_file.h"
#include "chart/import/versus.h"
#include "engine/audio_probe.h"
#include "engine/build_list.h"
#include "engine/content_files.h"
#include "platform/log.h"
#include "platform/parse_number.h"
#include "scenes/catalog.h"

namespace lb {

namespace ci = chart_import;

namespace {

// (.osu); NaN when it has none.
double tag_seconds(std::string_view text, std::string_view tag, double scale) {
    // strtod needs a terminated string, so up to 32 characters after the tag are copied out; it
    // skips leading blanks and stops where the number ends. PreviewTime: 45200 with scale 0.001
    // gives 45.2, and a negative value counts as none.
    const size_t at = text.find(tag);
    if (at == std::string_view::npos) return std::nan("");
    const std::string rest(text.substr(at + tag.size(), 32));
    char* end = nullptr;
    const double v = std::strtod(rest.c_str(), &end);
    return end == rest.c_str() || !std::isfinite(v) || v < 0 ? std::nan("") : v * scale;
}


const char* const kSlots[] = {"EASY", "NORMAL", "HARD"};

// Our three names for the file's charts: a chart picked for two of them
// stands for the outer one, one picked for all three is NORMAL; the rest
// keep their own. A folder in the game's own form is NORMAL.
std::vector<std::string> slot_names(const std::vector<ImportedChart>& offers) {
    // At least one slot even without offers: scan_song_folder loops over this vector, and a folder
    // in the game's own form has a song but no offers.
    std::vector<std::string> slot(std::max<size_t>(offers.size(), 1));
    if (offers.empty()) {
        slot[0] = "NORMAL";
        return slot;
    }
    ci::ChartFile index;
    for (const ImportedChart& o : offers) {
        ci::Chart c;
        c.difficulty = o.difficulty;
        c.meter = o.meter;
        index.charts.push_back(c);
    }
    int pick[3];
    for (int d = 0; d < 3; ++d) pick[d] = ci::pick_chart(index, kSlots[d]);
    int of[3] = {pick[0], pick[1], pick[2]};
    // Picks 0, 0, 1 drop the middle name, so chart 0 is EASY and chart 1 is HARD. Picks 0, 0, 0
    // drop both outer names and leave NORMAL.
    if (pick[0] == pick[1] && pick[1] == pick[2]) of[0] = of[2] = -1;
    else if (pick[0] == pick[1] || pick[1] == pick[2]) of[1] = -1;
    else if (pick[0] == pick[2]) of[2] = -1;
    for (int d = 0; d < 3; ++d)
        if (of[d] >= 0 && slot[size_t(of[d])].empty()) slot[size_t(of[d])] = kSlots[d];
    for (size_t i = 0; i < offers.size(); ++i)
        if (slot[i].empty()) {
            slot[i] = offers[i].label.empty() ? offers[i].difficulty : offers[i].label;
            for (char& ch : slot[i]) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        }
    return slot;
}

}  // namespace

// A folder that cannot be played still gives a song, with the reason in problem and the folder's
// name as a title to list it by.
ImportedSong scan_song_folder(const std::filesystem::path& dir, const std::string& folder) {
    ImportedSong song;
    song.folder = song.title = folder;
    std::string error;
    ImportedFolder read;
    if (!scan_imported_folder(dir, folder, read, error)) {
        song.problem = error;
        return song;
    }
    const std::vector<ImportedChart>& offers = read.offers;
    if (read.songs.empty()) {
        song.problem = std::string(kImportedPrefix) + folder + ": no .sm, .ssc or .osu chart in it, nor a song.json";
        return song;
    }
    const std::vector<std::string> slot = slot_names(offers);
    std::string first_error;
    for (size_t i = 0; i < slot.size(); ++i) {
        const SongDef& sd = read.songs[i];
        // One bad chart does not take the song down; the first error is kept in case no chart is
        // left.
        if (!read.errors[i].empty()) {
            if (first_error.empty()) first_error = read.errors[i];
            continue;
        }
        LibraryChart c;
        c.slot = slot[i];
        c.name = offers.empty() ? "" : offers[i].difficulty;
        c.meter = offers.empty() ? 0 : offers[i].meter;
        // The position among the offers, kept because the sort below moves the charts and
        // load_library_chart needs the original index.
        c.offer = int(i);
        c.save_key = sd.save_key;
        c.level_speed = sd.level_speed;
        c.lead_in = sd.lead_in;
        c.notes = sd.player ? int(sd.player->notes.size()) : 0;
        c.changes = sd.changes;
        // Title, artist, tempo and music come from the first chart that loads, and a NORMAL one
        // met later overrides them.
        if (song.charts.empty() || c.slot == "NORMAL") {
            song.title = sd.title.empty() ? folder : sd.title;
            song.artist = sd.artist;
            song.bpm = sd.bpm;
            song.music = sd.music;
        }
        song.charts.push_back(std::move(c));
    }
    if (song.charts.empty()) {
        song.problem = first_error.empty() ? std::string(kImportedPrefix) + folder + ": nothing to play" : first_error;
        return song;
    }
    auto rank = [](const std::string& s) { return s == "EASY" ? 0 : s == "NORMAL" ? 1 : s == "HARD" ? 2 : 3; };
    // Stable, so that charts outside the three names, which share rank 3 and go last, keep the
    // order they were read in.
    std::stable_sort(song.charts.begin(), song.charts.end(),
                     [&](const LibraryChart& a, const LibraryChart& b) { return rank(a.slot) < rank(b.slot); });
    AudioInfo info;
    std::string why;
    if (probe_audio_file(dir, song.music.substr(kImportedPrefix.size()), info, why))
        song.length = double(info.frames) / info.rate;
    // The preview the chart file names.
    if (!offers.empty()) {
        const std::string_view text = read.first_text;
        const bool osu = offers.front().file.ends_with(".osu");
        song.preview_start = osu ? tag_seconds(text, "PreviewTime:", 0.001) : tag_seconds(text, "#SAMPLESTART:", 1);
        song.preview_length = osu ? 0 : tag_seconds(text, "#SAMPLELENGTH:", 1);
        // Written as negated tests because NaN, the answer for a missing tag, fails both >= and >.
        // A preview starting at or after the end of the music is dropped too.
        if (!(song.preview_start >= 0) || song.preview_start >= song.length) song.preview_start = -1;
        if (!(song.preview_length > 0)) song.preview_length = 0;
    }
    return song;
}

bool load_library_chart(const std::filesystem::path& dir, const ImportedSong& song, const LibraryChart& chart,
                        SongDef& out, std::string& error) {
    out.id = std::string(kImportedPrefix) + song.folder;
    return load_imported_song(dir, song.folder, size_t(chart.offer), out, error);
}

bool stamp_folder(const std::filesystem::path& dir, const std::string& folder, FolderStamp& out, std::string& why) {
    out.files.clear();
    // Names looked up in the open folder, not walked from the root each
    // time: a second launch stats every file of thousands of folders.
    const int fd = ::open((dir / folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!d) {
        // Saved first, since close may change errno. If fdopendir failed, the descriptor is still
        // ours to close; once it has succeeded, closedir closes it.
        const int err = errno;
        if (fd >= 0) ::close(fd);
        why = std::string(kImportedPrefix) + folder + ": cannot be listed (" + std::generic_category().message(err) + ")";
        return false;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // Flags of 0 follow links, so a linked file is stamped with its target's size and time.
        // Subfolders, devices and files gone since the listing are left out.
        if (::fstatat(::dirfd(d), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        out.files.push_back({std::string(name), uint64_t(st.st_size),
                             int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
    }
    ::closedir(d);
    // readdir promises no order; sorted, the same files give the same stamp, which scan_one
    // compares with the stored one.
    std::sort(out.files.begin(), out.files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return true;
}

// --- the index file --------------------------------------------------------
//
// One line per record, fields split by tabs (tab, newline and backslash in a
// field escaped as \t, \n, \\): a "song" line, then its "file" and "chart"
// lines. Read in one pass with no tree built: thousands of songs load in
// milliseconds.

namespace {

// An index with another header is refused whole and the folders are scanned anew, so a change to
// the fields below needs a new number here.
constexpr std::string_view kIndexHeader = "lanebeat songs index 4";

// The tab goes before the field, so a record starts with its bare name. The escapes keep a tab or
// newline in a title from being read as the end of a field or line.
void put_field(std::string& out, std::string_view text) {
    out += '\t';
    for (char c : text) {
        if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
}

// 17 significant digits bring a double back exactly, and 9 do so for a float. Infinities and NaN
// are stored as 0.
void put_number(std::string& out, double v, int digits) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*g", digits, std::isfinite(v) ? v : 0.0);
    out += '\t';
    out += buf;
}

// The order and number of fields must match parse_index, which expects 10 in a song line, 4 in a
// file line and 10 in a chart line, the record name included.
void put_entry(std::string& out, const std::string& folder, const IndexEntry& e) {
    const ImportedSong& s = e.song;
    out += "song";
    for (const std::string* f : {&folder, &s.title, &s.artist, &s.music}) put_field(out, *f);
    put_number(out, s.length, 17);
    put_number(out, s.bpm, 9);
    put_number(out, s.preview_start, 17);
    put_number(out, s.preview_length, 17);
    put_field(out, s.problem);
    out += '\n';
    for (const FolderStamp::File& f : e.stamp.files) {
        out += "file";
        put_field(out, f.name);
        out += '\t' + std::to_string(f.size) + '\t' + std::to_string(f.mtime_ns) + '\n';
    }
    for (const LibraryChart& c : s.charts) {
        out += "chart";
        put_field(out, c.slot);
        put_field(out, c.name);
        out += '\t' + std::to_string(c.meter) + '\t' + std::to_string(c.offer);
        put_field(out, c.save_key);
        put_number(out, c.level_speed, 9);
        put_number(out, c.lead_in, 17);
        out += '\t' + std::to_string(c.notes);
        put_field(out, c.changes);
        out += '\n';
    }
}

// A line's fields, unescaped; false on an escape we never write.
bool split_fields(std::string_view line, std::vector<std::string>& out) {
    out.assign(1, std::string());
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            out.emplace_back();
        } else if (c != '\\') {
            out.back() += c;
        } else {
            if (++i == line.size()) return false;
            const char e = line[i];
            if (e == 't') out.back() += '\t';
            else if (e == 'n') out.back() += '\n';
            else if (e == '\\') out.back() += '\\';
            else return false;
        }
    }
    return true;
}

template <class T>
bool number_at(const std::vector<std::string>& f, size_t i, T& out) {
    return parse_number(f[i], out);
}

std::string read_text_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::string text(size_t(std::max<std::streamoff>(0, in.tellg())), '\0');
    in.seekg(0);
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(std::max<std::streamsize>(0, in.gcount())));
    return text;
}

// Any fault: false, and the whole index goes (it is only a cache).
bool parse_index(std::string_view text, SongIndex& index) {
    if (!text.starts_with(kIndexHeader) || text.size() == kIndexHeader.size() || text[kIndexHeader.size()] != '\n')
        return false;
    text.remove_prefix(kIndexHeader.size() + 1);
    std::vector<std::string> f;
    // The entry of the latest song line, to which file and chart lines are added. While it is
    // null, such a line makes the parse fail.
    IndexEntry* at = nullptr;
    std::string folder;
    auto done = [&] {
        // A music path that left the folder would be a different song.
        return !at || at->song.music.empty() || at->song.music.starts_with(std::string(kImportedPrefix) + folder + "/");
    };
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos) return false;   // cut short
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (!split_fields(line, f)) return false;
        if (f[0] == "song" && f.size() == 10) {
            // Checks the song just finished, so it has to run before folder takes the new name.
            // The last song is checked by the return at the end.
            if (!done()) return false;
            folder = f[1];
            IndexEntry e;
            ImportedSong& s = e.song;
            s.folder = folder;
            s.title = std::move(f[2]);
            s.artist = std::move(f[3]);
            s.music = std::move(f[4]);
            s.problem = std::move(f[9]);
            if (folder.empty() || !number_at(f, 5, s.length) || !number_at(f, 6, s.bpm) ||
                !number_at(f, 7, s.preview_start) || !number_at(f, 8, s.preview_length))
                return false;
            auto [it, fresh] = index.emplace(folder, std::move(e));
            if (!fresh) return false;
            at = &it->second;
        } else if (f[0] == "file" && f.size() == 4 && at) {
            FolderStamp::File file;
            file.name = std::move(f[1]);
            if (!number_at(f, 2, file.size) || !number_at(f, 3, file.mtime_ns)) return false;
            at->stamp.files.push_back(std::move(file));
        } else if (f[0] == "chart" && f.size() == 10 && at) {
            LibraryChart c;
            c.slot = std::move(f[1]);
            c.name = std::move(f[2]);
            c.save_key = std::move(f[5]);
            c.changes = std::move(f[9]);
            if (!number_at(f, 3, c.meter) || !number_at(f, 4, c.offer) || !number_at(f, 6, c.level_speed) ||
                !number_at(f, 7, c.lead_in) || !number_at(f, 8, c.notes))
                return false;
            at->song.charts.push_back(std::move(c));
        } else {
            return false;
        }
    }
    return done();
}

}  // namespace

SongIndex read_song_index(const std::filesystem::path& file) {
    SongIndex index;
    if (file.empty()) return index;
    const std::string text = read_text_file(file);
    // A failed parse may have filled part of the index, so an empty one is returned instead.
    if (!parse_index(text, index)) return {};
    return index;
}

bool write_song_index(const std::filesystem::path& file, const SongIndex& index, std::string& error) {
    std::string text(kIndexHeader);
    text += '\n';
    for (const auto& [folder, entry] : index) put_entry(text, folder, entry);
    // Written beside and renamed over: a crash leaves the old index or the new one.
    const std::filesystem::path tmp = file.string() + ".tmp";
    {
        // The inner block closes the stream before the rename. The flush makes a failed write,
        // such as on a full disk, show while the old index is still in place.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            error = tmp.string() + ": cannot be written";
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        error = file.string() + ": cannot be replaced (" + ec.message() + ")";
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

// Rounds to whole seconds before splitting: 125.6 becomes 126 and prints as 2:06. Negative lengths
// print as 0:00, and an hour as 60:00.
std::string length_text(double seconds) {
    const long s = std::lround(std::max(0.0, seconds));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

std::string song_list_line(const ImportedSong& song) {
    if (!song.playable()) return song.folder + ": cannot play: " + song.problem;
    // Gives a line such as Dir: Title - Artist | EASY NORMAL | 2:06 | 128 BPM, followed by a part
    // for each chart with a text in changes.
    std::string line = song.folder + ": " + song.title + (song.artist.empty() ? "" : " - " + song.artist) + " |";
    for (const LibraryChart& c : song.charts) line += " " + c.slot;
    char bpm[32];
    std::snprintf(bpm, sizeof bpm, "%.0f BPM", double(song.bpm));
    line += " | " + length_text(song.length) + " | " + bpm;
    for (const LibraryChart& c : song.charts)
        if (!c.changes.empty()) line += " | " + c.slot + " " + c.changes;
    return line;
}


namespace {

// Songs whose folder was found but cannot be read as one: a link that loops
// or leads nowhere is listed with the reason, not skipped.
std::vector<std::string> list_folders(const std::filesystem::path& dir, std::map<std::string, std::string>& broken) {
    std::vector<std::string> folders;
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec)) return folders;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        std::error_code ec2;
        if (e.is_directory(ec2)) {
            folders.push_back(name);
            continue;
        }
        if (!e.is_symlink(ec2)) continue;   // a file lying beside the songs
        std::error_code why;
        (void)std::filesystem::status(e.path(), why);
        // What is left is a link that fails to resolve. Its name goes into the list as well as
        // into broken, because scan_one walks the list and looks the reason up by name.
        if (!why) continue;                 // a link to a file
        folders.push_back(name);
        broken[name] = std::string(kImportedPrefix) + name + ": a link that cannot be followed (" +
                       (why == std::errc::too_many_symbolic_link_levels ? std::string("it loops") : why.message()) + ")";
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

const std::string kNoKey;

}  // namespace

// The chart free play played before a song had difficulties: NORMAL, or
// the middle one.
size_t first_pick(const ImportedSong& s) {
    // Without a NORMAL, two or three charts both give index 1. No charts give 0, which is not a
    // valid index, so picked_key tests for that case.
    for (size_t i = 0; i < s.charts.size(); ++i)
        if (s.charts[i].slot == "NORMAL") return i;
    return s.charts.size() / 2;
}

// Destroying a std::thread that is still joinable ends the program, so the worker is joined first.
SongLibrary::~SongLibrary() { close(); }

void SongLibrary::close() {
    {
        // Set under the lock so that the worker cannot test stop_, miss the change and then sleep
        // through the notify. The join comes after the lock is released, because the worker needs
        // it to see stop_ and leave.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    stop_ = again_ = busy_ = false;
    found_.clear();
}

void SongLibrary::open(std::filesystem::path dir, std::filesystem::path index_file, LibraryScan scan) {
    // Has to come first: the worker reads dir_, index_file_ and the pass state without the lock,
    // so they may change only once it has been joined.
    close();
    ++generation_;
    dir_ = std::move(dir);
    index_file_ = std::move(index_file);
    mode_ = scan;
    songs_.clear();
    position_.clear();
    picked_.clear();
    pass_ = {};
    seen_.clear();
    pushed_.clear();
    broken_.clear();
    index_dirty_ = false;
    index_.clear();
    index_read_ = scanned_ = false;
    if (dir_.empty()) return;
    switch (mode_) {
        case LibraryScan::Now: finish(); break;
        case LibraryScan::Deferred: break;
        case LibraryScan::Background:
            // Set before the thread starts, so scanning() is true at once and finish() waits for
            // this first pass.
            again_ = true;
            thread_ = std::thread([this] { worker(); });
            break;
        case LibraryScan::Steps: start_pass(); break;
    }
}

void SongLibrary::start_pass() {
    // Read by the first pass, not by open(): the first frame waits for none of it.
    if (!index_read_) {
        index_ = read_song_index(index_file_);
        index_read_ = true;
    }
    broken_.clear();
    pass_.folders = list_folders(dir_, broken_);
    pass_.next = 0;
    pass_.active = true;
    seen_.clear();
}

// Handles one folder per call, so that poll can stop between two of them and the worker can look
// at stop_. False means the list is used up and end_pass is due.
bool SongLibrary::scan_one() {
    if (pass_.next >= pass_.folders.size()) return false;
    const std::string& folder = pass_.folders[pass_.next++];
    IndexEntry entry;
    std::string why;
    if (const auto b = broken_.find(folder); b != broken_.end()) {
        entry.song.folder = entry.song.title = folder;
        entry.song.problem = b->second;
    } else if (!stamp_folder(dir_, folder, entry.stamp, why)) {
        entry.song.folder = entry.song.title = folder;
        entry.song.problem = why;
    } else if (const auto known = index_.find(folder); known != index_.end() && known->second.stamp == entry.stamp) {
        entry.song = known->second.song;
    } else {
        entry.song = scan_song_folder(dir_, folder);
        index_dirty_ = true;
    }
    // Only what is new or changed goes to the list.
    const auto before = pushed_.find(folder);
    // The problem is compared besides the stamp because a broken link has an empty stamp each
    // time; only the text shows that its reason changed.
    const bool fresh = before == pushed_.end() || !(before->second.first == entry.stamp) ||
                       before->second.second != entry.song.problem;
    if (fresh) {
        pushed_[folder] = {entry.stamp, entry.song.problem};
        // The lock covers found_ alone. index_, seen_ and pushed_ belong to the thread that runs
        // the pass.
        std::lock_guard lock(mutex_);
        found_.push_back(entry.song);
    }
    seen_[folder] = std::move(entry);
    return true;
}

void SongLibrary::end_pass() {
    pass_.active = false;
    // Looks for folders handed out earlier but not seen in this pass. The list gets a song with a
    // problem in their place, and erasing them from pushed_ makes them count as new if they
    // return.
    for (auto it = pushed_.begin(); it != pushed_.end();) {
        if (seen_.count(it->first)) {
            ++it;
            continue;
        }
        ImportedSong gone;
        gone.folder = gone.title = it->first;
        gone.problem = std::string(kImportedPrefix) + it->first + ": no longer in the songs folder";
        {
            std::lock_guard lock(mutex_);
            found_.push_back(std::move(gone));
        }
        it = pushed_.erase(it);
        index_dirty_ = true;
    }
    // Catches a folder that vanished between two runs of the game: it is in the stored index but
    // never was in pushed_, so the loop above misses it.
    if (index_.size() != seen_.size()) index_dirty_ = true;
    // Replaced, not merged, so the entries of vanished folders go. The clear is there because a
    // moved-from container has no promised content.
    index_ = std::move(seen_);
    seen_.clear();
    if (index_dirty_ && !index_file_.empty()) {
        std::string error;
        std::error_code ec;
        std::filesystem::remove(index_file_.parent_path() / "songs-index.json", ec);   // the older form's file
        if (!write_song_index(index_file_, index_, error)) {
            // An entry with an empty folder is a message, not a song; poll reports it and leaves
            // the list alone.
            ImportedSong note;   // said once, through the main thread's log
            note.problem = error;
            std::lock_guard lock(mutex_);
            found_.push_back(std::move(note));
        }
    }
    index_dirty_ = false;
    scanned_ = true;
}

void SongLibrary::worker() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return again_ || stop_; });
            if (stop_) return;
            // Cleared before the pass, so that a refresh() during it asks for another one. busy_
            // goes up under the same lock, so finish() cannot find both flags down in between.
            again_ = false;
            busy_ = true;
        }
        start_pass();
        while (scan_one()) {
            std::lock_guard lock(mutex_);
            // Tested after each folder, so close() need not wait for the whole pass. Leaving here
            // skips end_pass, so the index file is not overwritten with half a list.
            if (stop_) {
                busy_ = false;
                return;
            }
        }
        end_pass();
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        wake_.notify_all();
    }
}

void SongLibrary::refresh() {
    if (dir_.empty()) return;
    switch (mode_) {
        case LibraryScan::Now:
        case LibraryScan::Deferred:
            start_pass();
            while (scan_one()) {}
            end_pass();
            poll();
            break;
        case LibraryScan::Background: {
            std::lock_guard lock(mutex_);
            again_ = true;
        }
            wake_.notify_all();
            break;
        case LibraryScan::Steps:
            // A pass under way is left to go on, since starting over at each request could keep it
            // from ending.
            if (!pass_.active) start_pass();
            break;
    }
}

void SongLibrary::finish() {
    if (dir_.empty()) return;
    if (mode_ == LibraryScan::Background) {
        std::unique_lock lock(mutex_);
        // Both flags must be down: after open() or refresh(), again_ is already set while the
        // worker has not yet raised busy_.
        wake_.wait(lock, [this] { return (!busy_ && !again_) || stop_; });
    } else {
        // A pass that poll began in steps is carried on, not restarted. end_pass sets scanned_, so
        // in Deferred mode the poll below does not scan a second time.
        if (!pass_.active) start_pass();
        while (scan_one()) {}
        end_pass();
    }
    poll();
}

bool SongLibrary::scanning() const {
    if (mode_ == LibraryScan::Deferred) return !scanned_ && !dir_.empty();
    // In Background mode pass_ belongs to the worker and must not be read here, so the flags under
    // the lock answer instead.
    if (mode_ != LibraryScan::Background) return pass_.active;
    std::lock_guard lock(mutex_);
    return busy_ || again_;
}

size_t SongLibrary::poll() {
    if (mode_ == LibraryScan::Deferred && !scanned_ && !dir_.empty()) {
        start_pass();
        while (scan_one()) {}
        end_pass();
    }
    if (mode_ == LibraryScan::Steps && pass_.active) {
        // A few milliseconds a frame: the menus keep their frame rate.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3);
        // The clock is read only between folders, so one slow folder can overrun the 3 ms. If time
        // runs out, more stays true and the next poll goes on from pass_.next.
        bool more = true;
        while (more && std::chrono::steady_clock::now() < until) more = scan_one();
        if (!more) end_pass();
    }
    std::vector<ImportedSong> got;
    {
        std::lock_guard lock(mutex_);
        // Swapped out under the lock, so the worker is held up only briefly and the callbacks
        // below run without it.
        got.swap(found_);
    }
    size_t changed = 0;
    for (ImportedSong& s : got) {
        auto tell = [this](const std::string& line) {
            if (on_problem) on_problem(line);
            else log_error(line);
        };
        if (s.folder.empty()) {   // a note about the index itself
            tell(s.problem);
            continue;
        }
        if (!s.problem.empty()) tell(s.problem);
        const auto at = position_.find(s.folder);
        if (at == position_.end()) {
            position_[s.folder] = songs_.size();
            picked_.push_back(first_pick(s));
            songs_.push_back(std::move(s));
        } else {
            // Replaced in its place, so the indexes of other songs hold. The pick returns to the
            // default, since the new charts may be fewer or in another order.
            picked_[at->second] = first_pick(s);
            songs_[at->second] = std::move(s);
        }
        ++changed;
    }
    if (changed) {
        ++generation_;
        for (const auto& f : on_change) f();
    }
    return changed;
}

size_t SongLibrary::picked(size_t k) const { return k < picked_.size() ? picked_[k] : 0; }

void SongLibrary::pick(size_t k, size_t chart) {
    if (k >= songs_.size() || chart >= songs_[k].charts.size() || picked_[k] == chart) return;
    picked_[k] = chart;
    for (const auto& f : on_change) f();
}

const std::string& SongLibrary::picked_key(size_t k) const {
    if (k >= songs_.size() || songs_[k].charts.empty()) return kNoKey;
    // The pick is within range here: pick() checks it, and poll() resets it whenever the charts
    // are replaced.
    return songs_[k].charts[picked(k)].save_key;
}

// An empty path means that no index is kept: read_song_index then answers an empty one and
// end_pass writes none.
std::filesystem::path song_index_file(const std::filesystem::path& data_dir) {
    return data_dir.empty() ? std::filesystem::path() : data_dir / "songs-index.txt";
}

void print_song_list(const std::filesystem::path& dir, const std::filesystem::path& data_dir, std::FILE* out) {
    SongLibrary library;
    // Set before open(), which in Now mode scans and reports before it returns.
    library.on_problem = [](std::string_view) {};   // each one is its folder's line
    std::error_code ec;
    const bool keep = !data_dir.empty() && std::filesystem::is_directory(data_dir, ec);
    library.open(dir, keep ? song_index_file(data_dir) : std::filesystem::path(), LibraryScan::Now);
    for (const ImportedSong& s : library.songs()) std::fprintf(out, "%s\n", song_list_line(s).c_str());
}

SongLibrary& song_library() {
    static SongLibrary library;
    return library;
}

}  // namespace lb
