#pragma once
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "settings/connection_settings.hpp"

// The worker's module name, kept for these records that both threads share.
namespace kestrune_gui::worker_thread {

// A command from the window (or start-up) to the worker.
struct ToWorker {
    struct StartN2N {
        settings::ConnectionSettings settings;
        bool operator==(const StartN2N&) const = default;
    };
    struct StopN2N {
        bool operator==(const StopN2N&) const = default;
    };
    struct FetchUpdateInfo {
        bool operator==(const FetchUpdateInfo&) const = default;
    };
    struct Shutdown {
        bool operator==(const Shutdown&) const = default;
    };
    using Variant = std::variant<StartN2N, StopN2N, FetchUpdateInfo, Shutdown>;

    Variant value;

    template <typename V>
    requires(!std::is_same_v<std::remove_cvref_t<V>, ToWorker> && std::is_constructible_v<Variant, V&&>) ToWorker(V&& v)
        : value(std::forward<V>(v)) {}
    bool operator==(const ToWorker&) const = default;
};

// The command as the worker logs it; a key is always masked.
std::string debug_text(const ToWorker& command);

}  // namespace kestrune_gui::worker_thread
