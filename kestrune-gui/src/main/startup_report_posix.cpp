/*
 * Writes the failure text to standard error with an explicit length, since a string_view need not
 * end in a null.
 */
#include <cstdio>

#include "main/startup_report.hpp"

namespace kestrune_gui {

void report_startup_failure(std::string_view /*title*/, std::string_view text) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

}  // namespace kestrune_gui
