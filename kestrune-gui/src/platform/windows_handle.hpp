#pragma once
// A Windows kernel object handle, closed by its owner. Both of the API's "no
// handle" values (null and INVALID_HANDLE_VALUE) hold nothing.
#include <windows.h>

#include "platform/unique_handle.hpp"

namespace kestrune_gui::platform {

struct HandleTraits {
    using native_type = HANDLE;
    static HANDLE none() { return nullptr; }
    static bool holds(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) { ::CloseHandle(h); }
};

using Handle = UniqueHandle<HandleTraits>;

}  // namespace kestrune_gui::platform
