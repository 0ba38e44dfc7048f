#pragma once
// The one owner of operating-system handles and descriptors: it closes what it
// holds exactly once, when it goes or is given another. `Traits` names the
// handle's type, the value that holds nothing, and how to close:
//   struct Traits {
//       using native_type = ...;
//       static native_type none();
//       static bool holds(native_type);  // false for every "no handle" value
//       static void close(native_type);
//   };
#include <utility>

namespace kestrune_gui::platform {

template <typename Traits>
class UniqueHandle {
public:
    using native_type = typename Traits::native_type;

    UniqueHandle() = default;
    explicit UniqueHandle(native_type h) : h_(Traits::holds(h) ? h : Traits::none()) {}
    UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    native_type get() const { return h_; }
    native_type release() { return std::exchange(h_, Traits::none()); }
    void reset(native_type h = Traits::none()) {
        const native_type old = std::exchange(h_, Traits::holds(h) ? h : Traits::none());
        if (Traits::holds(old)) Traits::close(old);
    }
    explicit operator bool() const { return Traits::holds(h_); }

private:
    native_type h_ = Traits::none();
};

}  // namespace kestrune_gui::platform
