#pragma once
// Figures as the suite reports them: medians of several runs, and one table
// row per figure on standard output ("row", then tab-separated columns) for
// the suite's table. Progress and single runs go to standard error.
#include <string>
#include <vector>

namespace kestrune_bench {

double median(std::vector<double> values);
// "12.3" with the given number of decimals.
std::string fixed(double value, int decimals);
// "[1.2 1.3 1.1]", for the progress lines.
std::string listed(const std::vector<double>& values, int decimals);

struct Row {
    std::string figure;
    std::string kestrune;
    std::string reference;
    std::string ratio;
    std::string goal;
    std::string verdict;  // "met", "MISSED" or "-"
};
void print_row(const Row& row);

inline std::string verdict(bool met) { return met ? "met" : "MISSED"; }

// One progress line on standard error, flushed.
void progress(const std::string& text);

}  // namespace kestrune_bench
