/*
 * Turns each trace event into one line of JSON and writes it to the output file. The listener hook
 * runs first, so it sees events even when quiet is set or there is no file. The line is built in a
 * member string that is cleared and reused, then written with one fwrite.
 */
#include "app/trace_writer.h"

#include <cmath>
#include <cstdio>
#include <string_view>

namespace lb::sim {

void TraceWriter::append_json_string(std::string& out, std::string_view s) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    out += '"';
}

void TraceWriter::append_number(std::string& out, double v) {
    // JSON has no NaN or infinity.
    if (!std::isfinite(v)) { out += "null"; return; }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string_view s(buf);
    while (!s.empty() && s.back() == '0') s.remove_suffix(1);
    // The point goes only after the zeros: 1.500 gives 1.5, 100.000 gives 100. and then 100, and
    // -0.0001 ends as -0, which becomes 0.
    if (!s.empty() && s.back() == '.') s.remove_suffix(1);
    if (s == "-0") s = "0";
    out += s;
}

void TraceWriter::event(std::string_view ev, std::initializer_list<trace::Field> fields) {
    if (on_event) on_event(ev, fields);
    if (quiet || !out_) return;
    const auto [t, frame] = clock_();
    line_.clear();
    char buf[64];
    std::snprintf(buf, sizeof buf, "{\"t\":%.3f,\"frame\":%ld,\"ev\":", t, frame);
    line_ += buf;
    append_json_string(line_, ev);
    for (const auto& f : fields) {
        line_ += ',';
        append_json_string(line_, f.key);
        line_ += ':';
        switch (f.kind) {
            case trace::Field::Kind::Int: line_ += std::to_string(f.i); break;
            case trace::Field::Kind::Float: append_number(line_, f.f); break;
            case trace::Field::Kind::Bool: line_ += f.i ? "true" : "false"; break;
            case trace::Field::Kind::Str: append_json_string(line_, f.s); break;
        }
    }
    line_ += "}\n";
    std::fwrite(line_.data(), 1, line_.size(), out_);
}

}  // namespace lb::sim
