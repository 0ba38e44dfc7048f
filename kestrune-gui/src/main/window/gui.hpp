#pragma once
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "main/window/focus_ring.hpp"
#include "main/window/panel_memory.hpp"
#include "main/window/run_marks.hpp"
#include "main/window/frame.hpp"
#include "settings/connection_settings.hpp"
#include "status.hpp"
#include "messages/channels.hpp"
#include "messages/update_info.hpp"

namespace kestrune_gui {

inline constexpr std::string_view app_name = "Kestrune System";
inline constexpr std::size_t max_output_lines = 100;

// The window's state. Lives on the GUI thread; talks to the worker only
// through the two channels.
struct KestruneGui {
    KestruneGui(settings::ConnectionSettings settings, worker_thread::ToWorkerSender to_worker,
                worker_thread::ToMainReceiver from_worker);

    std::deque<std::string> output_lines;
    // How each of output_lines is drawn where that differs from the line, as
    // the worker made it; empty where the line is drawn as it is.
    std::deque<std::string> output_drawn;
    // Absent: no answer yet; present but empty: the check failed.
    std::optional<std::optional<worker_thread::UpdateInfo>> update_info;
    // What the running edge knows; absent while no edge runs or none has been told yet.
    std::optional<worker_thread::EdgeView> edge_view;
    // Why the VPN does not work: stays after the edge has stopped, goes with
    // the next click on Start.
    std::optional<worker_thread::EdgeProblem> problem;
    settings::ConnectionSettings settings;
    Status status = Status::Stopped;
    worker_thread::ToWorkerSender to_worker;
    worker_thread::ToMainReceiver from_worker;

    std::string_view name() const { return app_name; }

    // Per frame: take at most one report, draw, ask for the next frame (at
    // the full rate while reports come in or wait).
    void update(Frame& frame);

    // After the window's event loop has ended; only the first call counts.
    void on_exit();

    // The state changes behind update, apart from any drawing.
    // Takes at most one report from the worker and applies it; true when a
    // report other than a view of the edge, or a lag report, came.
    bool take_one_report();
    // `wake` is called, on the worker's thread, by each report sent while
    // none waits; an empty function removes it.
    void wake_on_report(std::function<void()> wake) { from_worker.set_wake_hook(std::move(wake)); }
    void apply(worker_thread::ToMain report);
    void click_start();
    void click_stop();
    // "Copy output": the pane's lines to the clipboard, and "copied" shown
    // from `now` (seconds on the drawing's clock) for a moment.
    void click_copy_output(Frame& frame, double now);
    bool shows_copied(double now) const;

    // Blocks until the worker has released its end of the report channel, or
    // the time is up; true when the worker has finished.
    bool wait_for_worker(std::chrono::milliseconds timeout);

    // Set once the report channel has closed (the worker ended on a fault).
    bool reports_closed = false;
    bool exit_started = false;
    // Panel sizes the user has set, kept by the drawing.
    PanelMemory panels;
    // When "Copy output" was last clicked.
    std::optional<double> copied_at;
    // Which button the keyboard's Space and Enter press.
    FocusRing focus;
    // Where each run's lines begin in the output pane.
    RunMarks runs;
};

}  // namespace kestrune_gui
