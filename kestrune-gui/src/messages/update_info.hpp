#pragma once
#include <string>

namespace kestrune_gui::worker_thread {

// What the update endpoint announces.
struct UpdateInfo {
    std::string version;
    bool operator==(const UpdateInfo&) const = default;
};

}  // namespace kestrune_gui::worker_thread
