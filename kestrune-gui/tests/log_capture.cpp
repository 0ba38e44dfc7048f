/*
 * Sends the process-wide logger's output to files in a temporary directory of this process and
 * hands their contents back as strings. ensure_installed creates the files and installs the sinks,
 * so it has to run before the readers have records to return. Each reader takes a whole file from
 * its start, so text logged by earlier tests in the same process is still in it.
 */
#include "log_capture.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "log/logger.hpp"

namespace kestrune_test {

namespace {
namespace lg = kestrune_gui::log;

std::filesystem::path dir() {
    // Set up once per process: a second run of this block would delete the files the sinks are
    // writing to.
    static const auto d = [] {
        auto p = std::filesystem::temp_directory_path() / ("kestrune-logcap-" + std::to_string(::getpid()));
        // An earlier process with the same pid may have left its files here.
        std::filesystem::remove_all(p);
        std::filesystem::create_directories(p);
        return p;
    }();
    return d;
}

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int open_fd(const char* name) {
    return ::open((dir() / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}
}  // namespace

void LogCapture::ensure_installed(lg::LevelFilter console_level, lg::LevelFilter file_level) {
    static std::once_flag once;
    // If the set-up throws, the flag stays unset and the next call tries again from the start.
    std::call_once(once, [=] {
        auto console = std::make_unique<lg::ConsoleSink>(
            console_level, lg::ConsoleStreamAccess::wrap(open_fd("out"), false, false),
            lg::ConsoleStreamAccess::wrap(open_fd("err"), false, false), lg::ColourEnvironment{true, {}});
        auto file = lg::LogFile::create((dir() / "file").string());
        if (!std::holds_alternative<lg::LogFile>(file)) throw std::runtime_error("cannot create capture file");
        auto sink = std::make_unique<lg::FileSink>(file_level, std::move(std::get<lg::LogFile>(file)));
        if (lg::install(std::move(console), std::move(sink))) throw std::runtime_error("logger already installed");
    });
}

// The console is written by a thread of its own: what was logged so far is
// read once it is out.
std::string LogCapture::console_out() {
    lg::flush_console(std::chrono::seconds(10));
    return slurp(dir() / "out");
}
std::string LogCapture::console_err() {
    lg::flush_console(std::chrono::seconds(10));
    return slurp(dir() / "err");
}
// No console flush here: this gives what has reached the file by now.
std::string LogCapture::file() { return slurp(dir() / "file"); }

}  // namespace kestrune_test
