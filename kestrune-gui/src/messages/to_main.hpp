#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "messages/edge_problem.hpp"
#include "messages/edge_view.hpp"
#include "messages/update_info.hpp"

// The worker's module name, kept for these records that both threads share.
namespace kestrune_gui::worker_thread {

// A report from the worker to the window.
struct ToMain {
    // One line of the edge's output, made safe where it is taken in, so that
    // the window draws it as it comes.
    struct OutputLine {
        OutputLine(std::string line);
        // As the edge wrote it, ill-formed UTF-8 repaired: what the log and
        // "Copy output" take.
        std::string text;
        // How the window draws it where that differs from `text` (each control
        // character as U+FFFD); empty where `text` is drawn as it is.
        std::string drawn;
        std::string_view shown() const { return drawn.empty() ? std::string_view(text) : std::string_view(drawn); }
        bool operator==(const OutputLine&) const = default;
    };
    struct N2NStarted {
        bool operator==(const N2NStarted&) const = default;
    };
    struct N2NStopped {
        bool operator==(const N2NStopped&) const = default;
    };
    struct UpdateInfoResult {
        std::optional<UpdateInfo> info;
        bool operator==(const UpdateInfoResult&) const = default;
    };
    // What the running edge knows, sent when it has changed; never after the
    // edge's N2NStopped. The window clears it on N2NStopped.
    struct EdgeView {
        worker_thread::EdgeView view;
        bool operator==(const EdgeView&) const = default;
    };
    // Why the VPN does not work: the edge's launch failed, or a line of its
    // output (or its end) told why. Empty when the problem shown has gone
    // (the supernode answered after all, or took the edge it had refused).
    // Sent after the line that raised it (or, worded anew, at the edge's end)
    // and before the edge's N2NStopped; never lost behind output lines.
    struct N2NProblem {
        std::optional<EdgeProblem> problem;
        bool operator==(const N2NProblem&) const = default;
    };
    using Variant = std::variant<OutputLine, N2NStarted, N2NStopped, UpdateInfoResult, EdgeView, N2NProblem>;

    Variant value;

    template <typename V>
    requires(!std::is_same_v<std::remove_cvref_t<V>, ToMain> && std::is_constructible_v<Variant, V&&>) ToMain(V&& v)
        : value(std::forward<V>(v)) {}
    bool operator==(const ToMain&) const = default;

    // A flood of output lines may lose some of them on the way to the window;
    // the state reports, problems and the update result always arrive.
    bool may_be_overwritten() const { return std::holds_alternative<OutputLine>(value); }
    // Only the newest view of the edge counts: a view still waiting for the
    // window is replaced by a newer one, so a window that does not read holds
    // one view at most, and the last view always arrives.
    bool only_latest_counts() const { return std::holds_alternative<EdgeView>(value); }
    // A view comes each second while traffic flows: the window takes it at
    // its next frame (at rest a few a second) instead of drawing one more.
    bool wakes_receiver() const { return !std::holds_alternative<EdgeView>(value); }
};

}  // namespace kestrune_gui::worker_thread
