#pragma once
// Command-line options of the bench programs: "--name value" pairs.
#include <map>
#include <string>

namespace kestrune_bench {

class Options {
public:
    // Exits with a message on a malformed command line.
    Options(int argc, char** argv);
    std::string text(const std::string& name) const;  // required
    std::string text_or(const std::string& name, const std::string& fallback) const;
    long number(const std::string& name, long fallback) const;
    double real(const std::string& name, double fallback) const;

private:
    std::map<std::string, std::string> values_;
};

}  // namespace kestrune_bench
