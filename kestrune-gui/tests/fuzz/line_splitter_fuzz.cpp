// The line splitter gives the same lines however the output is cut into
// reads; no line is longer than its bound or holds an LF; valid UTF-8 stays
// valid in every piece; and with a bound above the input, the lines are the
// input cut at each LF with one CR before it dropped.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "worker_thread/edge/line_splitter.hpp"

using kestrune_fuzz::check;
using kestrune_gui::worker_thread::LineSplitter;

namespace {

std::vector<std::string> lines_of(std::string_view input) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto lf = input.find('\n'); lf != std::string_view::npos; lf = input.find('\n', start)) {
        auto line = input.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        start = lf + 1;
    }
    if (start < input.size()) lines.emplace_back(input.substr(start));
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool small = in.ConsumeBool();
    const std::size_t max_line = small ? in.ConsumeIntegralInRange<std::size_t>(0, 40) : LineSplitter::default_max_line;
    const auto reads = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 16));
    const std::string input = in.ConsumeRemainingBytesAsString();

    std::vector<std::string> whole;
    LineSplitter one(max_line);
    one.feed(input, whole);
    one.finish(whole);

    std::vector<std::string> cut;
    LineSplitter many(max_line);
    std::size_t at = 0;
    for (std::size_t k = 0; at < input.size(); ++k) {
        // Reads of 0 to 16 bytes, the sizes taken in turn; empty reads too.
        std::size_t n = reads.empty() ? input.size() : reads[k % reads.size()] % 17;
        if (k > 2 * input.size() + 16) n = input.size() - at;
        many.feed(std::string_view(input).substr(at, n), cut);
        at += std::min(n, input.size() - at);
    }
    many.finish(cut);
    check(whole == cut, "the same lines however the input is cut into reads");

    const bool valid = kestrune_fuzz::valid_utf8(input);
    for (const auto& line : whole) {
        check(line.size() <= std::max<std::size_t>(max_line, 4), "no piece longer than the bound");
        check(line.find('\n') == std::string::npos, "no LF in a line");
        check(!valid || kestrune_fuzz::valid_utf8(line), "no UTF-8 sequence cut in two");
    }
    if (max_line >= input.size()) check(whole == lines_of(input), "lines are cut at each LF, one CR before it dropped");
    return 0;
}
