/*
 * Reduces repeated measurements to a median, formats numbers as text, and writes each finished row
 * or progress line out at once.
 */
#include "report.hpp"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <sstream>

namespace kestrune_bench {

// Sorts its own copy, so the caller's run order survives; {4, 1, 3, 2} averages the middle 2 and 3
// to 2.5.
double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::string fixed(double value, int decimals) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(decimals) << value;
    return out.str();
}

std::string listed(const std::vector<double>& values, int decimals) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        // No space before the first value, so an empty list gives "[]".
        if (i) out += ' ';
        out += fixed(values[i], decimals);
    }
    out += ']';
    return out;
}

// Fields are not escaped: a tab or newline inside one would break the columns.
void print_row(const Row& row) {
    std::printf("row\t%s\t%s\t%s\t%s\t%s\t%s\n", row.figure.c_str(), row.kestrune.c_str(), row.reference.c_str(),
                row.ratio.c_str(), row.goal.c_str(), row.verdict.c_str());
    std::fflush(stdout);
}

void progress(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace kestrune_bench
