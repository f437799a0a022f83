// libFuzzer target for the binary decoder. Inputs are decoded as they come and again with their
// checksum repaired, so that the fuzzer reaches the payload checks behind it.
//   cmake -DCMAKE_CXX_COMPILER=clang++ -DSANDBAG_BUILD_FUZZ=ON ... && ./fuzz_serializer -max_total_time=60

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/serial/BinarySerializer.h"

namespace {

void decodeBoth(std::string_view bytes) {
    // Round trips are compared as bytes: a decoded float may be a NaN, which never equals itself.
    const auto map = sb::decodeValueMap(bytes);
    if (map.ok()) {
        const std::string encoded = sb::encodeValueMap(map.value);
        const auto again = sb::decodeValueMap(encoded);
        if (!again.ok() || sb::encodeValueMap(again.value) != encoded) __builtin_trap();
    }
    const auto list = sb::decodeStringList(bytes);
    if (list.ok()) {
        const auto again = sb::decodeStringList(sb::encodeStringList(list.value));
        if (!again.ok() || again.value != list.value) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    decodeBoth(bytes);
    if (bytes.size() >= 4) {
        const std::uint32_t c = sb::crc32(std::string_view(bytes).substr(0, bytes.size() - 4));
        for (int i = 0; i < 4; ++i)
            bytes[bytes.size() - 4 + static_cast<std::size_t>(i)] = static_cast<char>(c >> (8 * i));
        decodeBoth(bytes);
    }
    return 0;
}
