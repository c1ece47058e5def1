// The ordinary and the error log.
#pragma once
#include <string_view>

namespace lb {

void log_info(std::string_view line);    // ordinary log
void log_error(std::string_view line);   // error log

}  // namespace lb
