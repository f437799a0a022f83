// libFuzzer target for the runner's script parser (JSON lines of scripted input).

#include "app/Script.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto steps = sb::parseScript(text, "fuzz.jsonl", error);
    // A refusal always says why.
    if (!steps && error.empty()) __builtin_trap();
    return 0;
}
