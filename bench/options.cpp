/*
 * Turns the command line into a map of option names to text, once, in the constructor. The getters
 * look names up later and convert on each call, so a malformed number throws from std::stol or
 * std::stod only when that option is asked for.
 */
#include "options.hpp"

#include <cstdio>
#include <cstdlib>

namespace kestrune_bench {

Options::Options(int argc, char** argv) {
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        // The step of two makes i + 1 the value's place, so a trailing name without a value exits
        // here.
        if (!name.starts_with("--") || i + 1 >= argc) {
            std::fprintf(stderr, "usage: %s [--name value]...\n", argv[0]);
            std::exit(2);
        }
        // A repeated name keeps its last value.
        values_[name.substr(2)] = argv[i + 1];
    }
}

std::string Options::text(const std::string& name) const {
    const auto it = values_.find(name);
    if (it == values_.end()) {
        std::fprintf(stderr, "missing option --%s\n", name.c_str());
        std::exit(2);
    }
    return it->second;
}

std::string Options::text_or(const std::string& name, const std::string& fallback) const {
    const auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second;
}

long Options::number(const std::string& name, long fallback) const {
    const auto it = values_.find(name);
    return it == values_.end() ? fallback : std::stol(it->second);
}

double Options::real(const std::string& name, double fallback) const {
    const auto it = values_.find(name);
    return it == values_.end() ? fallback : std::stod(it->second);
}

}  // namespace kestrune_bench
