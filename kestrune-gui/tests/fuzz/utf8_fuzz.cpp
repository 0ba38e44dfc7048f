// UTF-8 repair gives valid UTF-8 and leaves valid text alone; what the window
// draws from outside text is valid UTF-8 without control characters, and
// drawable text is drawn as it is.
#include <string>

#include "fuzz_check.hpp"
#include "text/shown_text.hpp"
#include "text/utf8.hpp"

using kestrune_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const bool valid = kestrune_fuzz::valid_utf8(input);
    check(kestrune_gui::is_valid_utf8(input) == valid, "the validity check agrees with the definition");

    std::string repaired = input;
    const bool changed = kestrune_gui::repair_utf8(repaired);
    check(kestrune_fuzz::valid_utf8(repaired), "repaired text is valid UTF-8");
    check(changed == !valid, "repair changes exactly the ill-formed texts");
    check(changed || repaired == input, "valid text is left alone");
    check(repaired.size() <= 3 * input.size(), "at most one replacement per byte");

    const std::string shown = kestrune_gui::shown_text(input);
    check(kestrune_fuzz::drawable(shown), "shown text is valid UTF-8 without control characters");
    check(kestrune_gui::shown_as_is(input) == (shown == input), "text is shown as it is exactly when it is drawable");
    check(kestrune_gui::shown_as_is(input) == kestrune_fuzz::drawable(input), "drawable text is shown as it is");
    check(kestrune_gui::shown_text(shown) == shown, "shown text stays as it is");
    return 0;
}
