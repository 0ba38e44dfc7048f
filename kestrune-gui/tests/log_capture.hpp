#pragma once
// Installs the process-wide logger once per test binary, writing the console
// sink's two streams and the file sink into temporary files the tests read.
#include <string>

#include "log/level.hpp"

namespace kestrune_test {

struct LogCapture {
    // Everything written to the console's standard output / error and the file so far.
    static std::string console_out();
    static std::string console_err();
    static std::string file();
    // Installs on first use, the console sink taking records up to `console`
    // and the file sink up to `file`; the first call of a test binary decides.
    static void ensure_installed(kestrune_gui::log::LevelFilter console = kestrune_gui::log::LevelFilter::Debug,
                                 kestrune_gui::log::LevelFilter file = kestrune_gui::log::LevelFilter::Info);
};

}  // namespace kestrune_test
