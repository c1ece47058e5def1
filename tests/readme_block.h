// The option lines of a command's block in the README: the lines after the
// block's first line that are indented under it, up to the first blank line,
// with the README's four-space code indent taken off.
#pragma once

#include <fstream>
#include <string>
#include <vector>

inline std::vector<std::string> readme_block(const char* readme, const std::string& first_line) {
    std::ifstream in(readme);
    std::vector<std::string> lines;
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside) {
            inside = line == first_line;
            continue;
        }
        if (line.empty()) break;
        lines.push_back(line.substr(4));
    }
    return lines;
}
