#pragma once
#include <string_view>

namespace kestrune_gui {

// The edge's state as the window shows it.
enum class Status { Running, Stopped, StartingN2N, StoppingN2N };

// Each text is the variant's name, "StartingN2N" and "StoppingN2N" included.
constexpr std::string_view status_text(Status s) {
    switch (s) {
        case Status::Running: return "Running";
        case Status::Stopped: return "Stopped";
        case Status::StartingN2N: return "StartingN2N";
        case Status::StoppingN2N: return "StoppingN2N";
    }
    return "";
}

}  // namespace kestrune_gui
