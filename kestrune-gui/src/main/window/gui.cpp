#include "main/window/gui.hpp"

#include <utility>

#include "log/logger.hpp"
#include "main/window/copy_output.hpp"
#include "main/window/draw.hpp"
#include "main/log_target.hpp"

namespace kestrune_gui {

using worker_thread::ToMain;
using worker_thread::ToWorker;

KestruneGui::KestruneGui(settings::ConnectionSettings settings, worker_thread::ToWorkerSender to_worker,
                         worker_thread::ToMainReceiver from_worker)
    : settings(std::move(settings)), to_worker(std::move(to_worker)), from_worker(std::move(from_worker)) {}

void KestruneGui::update(Frame& frame) {
    if (take_one_report() || from_worker.waiting()) frame.note_motion();
    draw_window(*this, frame);
    frame.request_repaint();
}

bool KestruneGui::take_one_report() {
    auto received = from_worker.try_recv();
    if (auto* report = std::get_if<ToMain>(&received)) {
        // A new view of the edge comes about once a second while traffic
        // flows: the frame that takes it shows it, and the window may rest on.
        const bool moves = !std::holds_alternative<ToMain::EdgeView>(report->value);
        apply(std::move(*report));
        return moves;
    }
    if (std::holds_alternative<channel::Closed>(received) && !reports_closed) {
        // The worker has ended on a fault. The window keeps drawing what it has
        // and leaves its buttons as they are; their commands go nowhere.
        reports_closed = true;
        KESTRUNE_LOG_ERROR(log_target, "main thread lost connection to worker thread");
    }
    return std::holds_alternative<channel::Lagged>(received);
}

void KestruneGui::apply(ToMain report) {
    std::visit(
        [this](auto&& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, ToMain::OutputLine>) {
                output_lines.push_back(std::move(r.text));
                output_drawn.push_back(std::move(r.drawn));
                runs.line_added();
                if (output_lines.size() > max_output_lines) output_lines.pop_front();
                if (output_drawn.size() > output_lines.size()) output_drawn.pop_front();
            } else if constexpr (std::is_same_v<R, ToMain::N2NStarted>) {
                status = Status::Running;
            } else if constexpr (std::is_same_v<R, ToMain::N2NStopped>) {
                status = Status::Stopped;
                edge_view.reset();
            } else if constexpr (std::is_same_v<R, ToMain::EdgeView>) {
                // A view that crossed the stop on the way is not shown.
                if (status == Status::Running || status == Status::StoppingN2N) edge_view = std::move(r.view);
            } else if constexpr (std::is_same_v<R, ToMain::N2NProblem>) {
                problem = std::move(r.problem);
            } else {
                static_assert(std::is_same_v<R, ToMain::UpdateInfoResult>);
                update_info = std::move(r.info);
            }
        },
        std::move(report.value));
}

void KestruneGui::click_start() {
    status = Status::StartingN2N;
    problem.reset();
    runs.run_started(output_lines.size());
    (void)to_worker.send(ToWorker::StartN2N{settings});
}

void KestruneGui::click_stop() {
    status = Status::StoppingN2N;
    (void)to_worker.send(ToWorker::StopN2N{});
}

void KestruneGui::click_copy_output(Frame& frame, double now) {
    frame.set_clipboard(output_text(problem ? problem->text : std::string_view{}, output_lines));
    copied_at = now;
}

bool KestruneGui::shows_copied(double now) const { return copied_at && now - *copied_at < copied_notice_seconds; }

void KestruneGui::on_exit() {
    if (std::exchange(exit_started, true)) return;  // the session's end may come after a close
    KESTRUNE_LOG_INFO(log_target, "Shutting down");
    (void)to_worker.send(ToWorker::Shutdown{});
}

bool KestruneGui::wait_for_worker(std::chrono::milliseconds timeout) { return from_worker.wait_closed_for(timeout); }

}  // namespace kestrune_gui
