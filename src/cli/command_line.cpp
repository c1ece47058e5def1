/*
 * Matches arguments against a table of options and hands each value to that option's take
 * function, which writes it into the caller's variable. The same table yields the help text.
 * Parsing stops at the first refusal, and options taken before it keep their effect.
 */
#include "cli/command_line.h"

#include "platform/parse_number.h"

#include <algorithm>

namespace lb::cli {

namespace {

const Option* find(const Options& table, std::string_view name) {
    for (const Option& o : table)
        if (o.name == name) return &o;
    return nullptr;
}

}  // namespace

// A repeated option calls its take again: text keeps the last value, time_and_file collects them
// all.
bool parse(const Options& table, int argc, const char* const* argv, int first, std::string& error) {
    for (int i = first; i < argc; ++i) {
        std::string_view arg = argv[i] ? argv[i] : "";
        if (!arg.starts_with("-")) {
            error = "unexpected argument '" + std::string(arg) + "' (options start with --)";
            return false;
        }
        std::string_view value;
        bool inline_value = false;
        if (arg.starts_with("--")) {
            // Only the first '=' splits, so "--out=a=b" gives the value "a=b".
            if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                inline_value = true;
            }
        }
        if (arg == "-h" && find(table, "--help")) arg = "--help";
        const Option* o = find(table, arg);
        if (!o) {
            error = "unknown option '" + std::string(arg) + "'";
            return false;
        }
        const std::string name(o->name);
        if (o->value.empty()) {
            if (inline_value) {
                error = "option " + name + " takes no value";
                return false;
            }
        } else if (!inline_value) {
            if (i + 1 >= argc || !argv[i + 1]) {
                error = "option " + name + " needs a value";
                return false;
            }
            // The next argument is the value even if it starts with a dash; the extra ++i keeps
            // the loop from reading it as an option.
            value = argv[++i];
        }
        // Catches both "--out=" and an empty separate argument.
        if (!o->value.empty() && value.empty()) {
            error = "option " + name + " needs a value";
            return false;
        }
        if (!o->take(value, error)) return false;
    }
    return true;
}

std::string help(const Options& table) {
    size_t width = 0;
    for (const Option& o : table)
        width = std::max(width, o.name.size() + (o.value.empty() ? 0 : 1 + o.value.size()));
    // Two spaces part the columns. If "--content DIR" (13 characters) is the longest, width
    // becomes 15 and, after the indent of 2, help texts start at offset 17.
    width += 2;
    std::string out;
    for (const Option& o : table) {
        std::string left = "  ";
        left += o.name;
        if (!o.value.empty()) {
            left += ' ';
            left += o.value;
        }
        left.resize(2 + width, ' ');
        std::string_view text = o.help;
        // One pass per line of help text; an empty text still prints its option.
        for (bool first_line = true;; first_line = false) {
            const size_t nl = text.find('\n');
            out += first_line ? left : std::string(2 + width, ' ');
            out += text.substr(0, nl);
            out += '\n';
            if (nl == std::string_view::npos) break;
            text.remove_prefix(nl + 1);
        }
    }
    return out;
}

// The returned function holds a reference, so the variable must outlive the table; the same goes
// for the two below.
Take flag(bool& to) {
    return [&to](std::string_view, std::string&) {
        to = true;
        return true;
    };
}

Take text(std::string& to) {
    return [&to](std::string_view v, std::string&) {
        to = v;
        return true;
    };
}

Take time_and_file(std::vector<std::pair<double, std::string>>& to, std::string_view option) {
    return [&to, option](std::string_view v, std::string& error) {
        // The first colon splits, so the file name may hold more: "1.5:a:b.png" gives 1.5 and
        // "a:b.png". An empty file name is refused.
        const size_t colon = v.find(':');
        double t = 0;
        if (colon == std::string_view::npos || !parse_number(v.substr(0, colon), t) || t < 0 || colon + 1 >= v.size()) {
            error = std::string(option) + " needs TIME:FILE, not '" + std::string(v) + "'";
            return false;
        }
        to.emplace_back(t, std::string(v.substr(colon + 1)));
        return true;
    };
}

}  // namespace lb::cli
