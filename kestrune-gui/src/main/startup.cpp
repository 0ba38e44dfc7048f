#include "main/startup.hpp"

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "log/console/colour_mode.hpp"
#include "log/console/console_sink.hpp"
#include "log/file_sink.hpp"
#include "log/logger.hpp"
#include "main/native/close_signals.hpp"
#include "main/dll_search.hpp"
#include "main/folder_safety.hpp"
#include "main/window/gui.hpp"
#include "main/log_target.hpp"
#include "main/process.hpp"
#include "main/report_window.hpp"
#include "main/native/runner.hpp"
#include "main/running_instance.hpp"
#include "main/startup_report.hpp"
#include "main/working_directory.hpp"
#include "settings/connection_settings.hpp"
#include "worker_thread/edge/ending_bounds.hpp"
#include "worker_thread/run.hpp"

namespace kestrune_gui {

namespace {

constexpr const char* log_file_name = "kestrune.log";

// How long closing waits for the worker to end the edge and finish.
constexpr auto worker_shutdown_wait = worker_thread::edge_ending_bound + worker_thread::worker_end_margin;

// How long the console gets to write what is queued when the process ends at once.
constexpr auto console_flush_wait = std::chrono::milliseconds(500);

// Ends the process at once, once the console has had its bounded time.
[[noreturn]] void end_now(int status) {
    (void)log::flush_console(console_flush_wait);
    end_process_now(status);
}

std::string startup_failure_text(const std::string& description) { return "kestrune: start-up failed: " + description; }

int fail(const std::string& description) {
    report_startup_failure(app_name, startup_failure_text(description));
    return exit_status_startup_failed;
}

}  // namespace

int run_app() {
    // Before any DLL is loaded by name, the delay-loaded imports included.
    if (auto error = restrict_dll_search()) return fail(*error);
    prepare_process();
    catch_close_signals();
    // Before anything is looked for in the working directory.
    const auto working_directory_note = settle_working_directory();

    auto console = std::make_unique<log::ConsoleSink>(
        log::LevelFilter::Debug, log::ConsoleStream::open(log::StandardStream::Output),
        log::ConsoleStream::open(log::StandardStream::Error), log::read_colour_environment());

    auto file = log::LogFile::create(log_file_name);
    if (auto* error = std::get_if<std::string>(&file)) {
        const std::string report = std::string("cannot create the log file ") + log_file_name + ": " + *error;
        // A second start in this folder: the running one's window comes
        // forward; where none is found, the report is shown in one.
        if (error->find(log::LogFile::in_use_text) == std::string::npos) return fail(report);
        const bool shown = show_running_instance(app_name);
        const int status = fail(report);
        if (!shown) show_report_window(app_name, startup_failure_text(report));
        return status;
    }
    auto file_sink = std::make_unique<log::FileSink>(log::LevelFilter::Info, std::move(std::get<log::LogFile>(file)));

    if (auto error = log::install(std::move(console), std::move(file_sink)))
        return fail("cannot install the logger: " + *error);

    // Connected while this is the only thread (see WindowSystem); a failure is
    // reported when the window is to open.
    const WindowSystem window_system;

    auto [to_worker, worker_commands] = channel::make_channel<worker_thread::ToWorker>(worker_thread::channel_capacity);
    auto [worker_reports, from_worker] = channel::make_channel<worker_thread::ToMain>(worker_thread::channel_capacity);

    try {
        std::thread(worker_thread::run, std::move(worker_commands), std::move(worker_reports)).detach();
    } catch (const std::system_error& e) {
        return fail(std::string("failed to spawn thread: ") + e.what());
    }

    (void)to_worker.send(worker_thread::ToWorker::FetchUpdateInfo{});

    KestruneGui gui(settings::built_in_settings(), std::move(to_worker), std::move(from_worker));

    KESTRUNE_LOG_INFO(log_target, "Starting app");
    if (working_directory_note) KESTRUNE_LOG_INFO(log_target, *working_directory_note);
    if (auto note = check_folders_for_administrator()) KESTRUNE_LOG_WARN(log_target, *note);

    // The window system going away takes the same road as a close, from
    // inside the toolkit, and ends the process there.
    const auto end_of_session = [&gui] {
        gui.on_exit();
        (void)gui.wait_for_worker(worker_shutdown_wait);
        end_now(exit_status_ok);
    };
    if (auto error = run_native(window_system, gui, end_of_session)) {
        // No window: the worker is still told to end, so that no thread is left.
        (void)gui.to_worker.send(worker_thread::ToWorker::Shutdown{});
        const bool finished = gui.wait_for_worker(worker_shutdown_wait);
        const int status = fail(*error);
        if (!finished) end_now(status);
        return status;
    }
    if (!gui.wait_for_worker(worker_shutdown_wait)) end_now(exit_status_ok);
    // A console writer stuck on a standard stream nobody reads cannot be
    // stopped: the process ends at once instead of tearing down its runtime and
    // libraries around a thread that is still inside a write.
    if (!log::flush_console(console_flush_wait)) end_process_now(exit_status_ok);
    return exit_status_ok;
}

}  // namespace kestrune_gui
