/*
 * Builds a complete PNG in memory from RGBA pixels, then writes it to disk in one go. Rows are
 * copied with a filter byte in front, deflated by zlib and wrapped in chunks after the signature.
 * Size and compression errors return before the file is opened, so they leave an existing file
 * untouched.
 */
#include "platform/image/PngWriter.h"

#include <zlib.h>

#include <fstream>
#include <vector>

namespace sb {

namespace {

// PNG integers are big-endian whatever the host: 540 (0x21C) is appended as 00 00 02 1C.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// The length counts the data alone, while the CRC covers type and data but not the length, so
// start is taken after the length is written. Empty data, as for IEND, gives length 0 and a CRC
// over the four type bytes.
void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    put32(out, static_cast<std::uint32_t>(crc));
}

} // namespace

bool writePng(const std::filesystem::path& file, int width, int height, std::span<const std::uint8_t> rgba,
              std::string& error) {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4) {
        error = "bad image size";
        return false;
    }
    // Each row starts with filter type 0 (none).
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    // A 2x2 image has stride 8 and needs (8 + 1) * 2 = 18 bytes here.
    std::vector<std::uint8_t> raw;
    raw.reserve((stride + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto* row = rgba.data() + stride * static_cast<std::size_t>(y);
        raw.insert(raw.end(), row, row + stride);
    }
    // The buffer gets the worst-case size; compress2 then overwrites packedSize with the real
    // length, to which packed is cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) {
        error = "compression failed";
        return false;
    }
    packed.resize(packedSize);

    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter set, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});

    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    if (!f) {
        error = "cannot write '" + file.string() + "'";
        return false;
    }
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!f) {
        error = "cannot write '" + file.string() + "'";
        return false;
    }
    return true;
}

} // namespace sb
