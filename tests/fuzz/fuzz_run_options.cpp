// libFuzzer target for the command-line options: the input is the argument list, one argument
// per line.

#include "app/RunOptions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n') {
            args.emplace_back();
        } else {
            args.back() += c;
        }
    }
    std::string error;
    const auto options = sb::parseRunOptions(args, error);
    if (!options && error.empty()) __builtin_trap();
    return 0;
}
