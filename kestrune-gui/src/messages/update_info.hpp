#pragma once
#include <string>

// The worker's module name, kept for these records that both threads share.
namespace kestrune_gui::worker_thread {

// What the update endpoint announces.
struct UpdateInfo {
    std::string version;
    bool operator==(const UpdateInfo&) const = default;
};

}  // namespace kestrune_gui::worker_thread
