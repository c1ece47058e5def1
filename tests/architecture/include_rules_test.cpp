// The include table of docs/architecture.md, checked against src/: every
// quoted include of another src/ folder must be one its folder's row allows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// folder -> what it may include: folders, "folder/file.h" where the row allows
// only that file of a folder, "*" for anything
using Rules = std::map<std::string, std::set<std::string>>;

// A file that can't be opened gives an empty string, not an error of its own. For the architecture
// page that surfaces in read_table as the missing section. Binary mode keeps the bytes as they are
// on disk.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Lower-case letters and underscores only, so "..", "hit_timing.h" and names with digits or
// capitals are not folders. Empty is refused first, because find_first_not_of would report npos
// for it too.
bool folder_name(const std::string& s) {
    return !s.empty() && s.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == std::string::npos;
}

// Every `name/` in a cell.
std::vector<std::string> backticked_folders(const std::string& cell) {
    std::vector<std::string> out;
    // After a pair that isn't a folder, open stays on its first mark, so the next round tries the
    // closing mark as an opening one. In "`a.h`, `b/`" the text ", " is tried and refused, then
    // "b/" is found.
    for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
        const size_t close = cell.find('`', open + 1);
        if (close == std::string::npos) break;
        const std::string inside = cell.substr(open + 1, close - open - 1);
        if (inside.size() > 1 && inside.back() == '/' && folder_name(inside.substr(0, inside.size() - 1))) {
            out.push_back(inside.substr(0, inside.size() - 1));
            open = close;   // the closing mark opens nothing
        }
    }
    return out;
}

// The path of a quoted include line, or empty.
std::string included_path(const std::string& line) {
    // Blanks are allowed before the # and between # and include, so an indented "#  include" still
    // yields its path. An include in angle brackets gives an empty result.
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return {};
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return {};
    const size_t quote = line.find_first_not_of(" \t", i + 7);
    if (quote == i + 7 || quote == std::string::npos || line[quote] != '"') return {};
    const size_t end = line.find('"', quote + 1);
    if (end == std::string::npos) return {};
    return line.substr(quote + 1, end - quote - 1);
}

// The folder of an included "folder/file", or empty.
std::string included_folder(const std::string& path) {
    // The first slash decides, so "match/sub/x.h" belongs to match. A bare "x.h" has no slash and
    // a path starting with "../" has no valid folder name; both give empty.
    const size_t slash = path.find('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return {};
    const std::string folder = path.substr(0, slash);
    return folder_name(folder) ? folder : std::string();
}

// "`match/` (only `hit_timing.h`..." allows that one file of the folder: "match/hit_timing.h".
std::string only_file(const std::string& cell, const std::string& folder) {
    // The match is on this exact wording, backticks and single space included. A cell that says it
    // otherwise gives empty, and read_table then allows the whole folder.
    const std::string mark = "`" + folder + "/` (only `";
    const size_t at = cell.find(mark);
    if (at == std::string::npos) return {};
    const size_t from = at + mark.size(), close = cell.find('`', from);
    return close == std::string::npos ? std::string() : folder + "/" + cell.substr(from, close - from);
}

// The rows of the table under "## 2 Include rules": `a/`, `b/` | `c/`, `d/` ...
Rules read_table(const std::string& page, std::string& error) {
    Rules rules;
    const size_t at = page.find("## 2 Include rules");
    if (at == std::string::npos) {
        error = "no \"## 2 Include rules\" section";
        return rules;
    }
    std::istringstream lines(page.substr(at));
    std::string line;
    bool in_table = false;
    while (std::getline(lines, line)) {
        // Text between the heading and this header row is skipped, so prose may come before the
        // table. The header must begin exactly like this for any row to be read.
        if (line.rfind("| folder |", 0) == 0) { in_table = true; continue; }
        if (!in_table || line.rfind("|---", 0) == 0) continue;
        if (line.rfind("|", 0) != 0) break;   // the table ended
        // A row starts with a bar, so the search from position 1 finds the one between the two
        // cells.
        const size_t bar = line.find('|', 1);
        const std::string who = line.substr(1, bar - 1), may = line.substr(bar + 1);
        for (const std::string& folder : backticked_folders(who)) {
            // Indexing creates the entry even if the second cell names no folder. Such a folder
            // has a row that allows nothing, which the test tells apart from having no row. A
            // folder listed in two rows gets both sets.
            std::set<std::string>& allowed = rules[folder];
            if (may.find("everything") != std::string::npos) allowed.insert("*");
            for (const std::string& f : backticked_folders(may)) {
                const std::string only = only_file(may, f);
                allowed.insert(only.empty() ? f : only);
            }
        }
    }
    if (rules.empty()) error = "the include table has no rows";
    return rules;
}

TEST(IncludeRules, EveryQuotedIncludeFollowsTheTable) {
    const fs::path root = LB_SOURCE_DIR;
    std::string error;
    const Rules rules = read_table(read(root / "docs/architecture.md"), error);
    // Stops here, since with no rules every folder would be reported as lacking a row.
    ASSERT_TRUE(error.empty()) << "docs/architecture.md: " << error;
    std::set<std::string> folders;
    for (const auto& e : fs::directory_iterator(root / "src"))
        if (e.is_directory()) folders.insert(e.path().filename().string());
    std::vector<std::string> broken;
    for (const std::string& folder : folders) {
        const auto rule = rules.find(folder);
        // A new folder under src/ fails the test until the table gets a row for it.
        if (rule == rules.end()) {
            broken.push_back("src/" + folder + "/ has no row in the table");
            continue;
        }
        for (const auto& e : fs::recursive_directory_iterator(root / "src" / folder)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".c")) continue;
            std::istringstream text(read(e.path()));
            std::string line;
            for (int n = 1; std::getline(text, line); ++n) {
                // On a line without a quoted include both strings are empty, and the to.empty()
                // test below lets it pass.
                const std::string path = included_path(line), to = included_folder(path);
                const std::string where = fs::relative(e.path(), root).string() + ":" + std::to_string(n);
                // A path up and out ("../x/y.h") would reach a folder without naming it.
                if (path.rfind("../", 0) == 0 || path.find("/../") != std::string::npos) {
                    broken.push_back(where + " includes a path through \"..\"; name the folder instead (folder/file.h)");
                    continue;
                }
                const std::set<std::string>& allowed = rule->second;
                // Names that aren't folders of src/ pass, as does a folder including itself. With
                // only "match/hit_timing.h" in the row, that path passes through the last lookup,
                // while another file of match/ fails because "match" itself isn't in the set.
                if (to.empty() || to == folder || !folders.count(to) || allowed.count("*") || allowed.count(to) ||
                    allowed.count(path))
                    continue;
                broken.push_back(where + " includes " + path + ", which the row of " + folder + "/ does not allow");
            }
        }
    }
    // Breaches are gathered and shown together, so one run lists them all.
    std::string all;
    for (const std::string& b : broken) all += "\n  " + b;
    EXPECT_TRUE(broken.empty()) << "docs/architecture.md section 2 is broken by:" << all;
}

// The build holds the table only while no target can reach all of src/: a
// folder's headers come through its view (lb_header_view).
TEST(IncludeRules, NoTargetPutsAllOfSrcOnItsIncludePath) {
    const fs::path root = LB_SOURCE_DIR;
    // The top CMakeLists.txt is added by hand because the walk covers just the four folders below,
    // each of which must exist or the iterator throws.
    std::vector<fs::path> files = {root / "CMakeLists.txt"};
    for (const char* top : {"src", "tests", "tools", "bench"})
        for (const auto& e : fs::recursive_directory_iterator(root / top))
            if (e.is_regular_file() && (e.path().filename() == "CMakeLists.txt" || e.path().extension() == ".cmake"))
                files.push_back(e.path());
    std::vector<std::string> broken;
    for (const fs::path& f : files) {
        const std::string text = read(f);
        // This text is also the tail of target_include_directories(, so both commands are found.
        for (size_t at = text.find("include_directories("); at != std::string::npos;
             at = text.find("include_directories(", at + 1)) {
            // The arguments run to the first closing parenthesis and are compared as whole words,
            // so a path to a folder below src/ is not reported.
            std::istringstream args(text.substr(at, text.find(')', at) - at));
            for (std::string word; args >> word;)
                for (const char* dir : {"${PROJECT_SOURCE_DIR}/src", "${CMAKE_SOURCE_DIR}/src"})
                    if (word == dir || word == std::string(dir) + "/")
                        broken.push_back(fs::relative(f, root).string() + " puts " + word + " on an include path");
        }
    }
    std::string all;
    for (const std::string& b : broken) all += "\n  " + b;
    EXPECT_TRUE(broken.empty()) << "link the folder's view instead:" << all;
}

}  // namespace
