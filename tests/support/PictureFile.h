/*
 * Loads a PNG into memory so that tests can look at single pixels. readPng walks the file's
 * chunks, takes the size from the header, joins the compressed data, inflates it in one go and
 * copies the rows without their filter bytes into a Picture.
 */
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sb {

// Reads back what writePng writes: 8-bit RGBA, every row unfiltered.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    // Points at the four bytes of a pixel; x and y must lie inside the picture. In a picture 10
    // wide, (3, 2) is pixel 23, at byte 92.
    const std::uint8_t* at(int x, int y) const {
        return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    }
};

inline std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

inline bool readPng(const std::filesystem::path& file, Picture& out) {
    std::ifstream f(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    if (bytes.size() < 8 + 25 || bytes[1] != 'P') return false;
    std::vector<std::uint8_t> packed;
    // A chunk is length, type, data and checksum, so it takes 12 bytes besides its data.
    for (std::size_t i = 8; i + 12 <= bytes.size();) {
        const std::uint32_t len = be32(&bytes[i]);
        const std::string type(bytes.begin() + static_cast<long>(i) + 4,
                               bytes.begin() + static_cast<long>(i) + 8);
        const std::uint8_t* data = &bytes[i + 8];
        if (type == "IHDR") {
            out.width = static_cast<int>(be32(data));
            out.height = static_cast<int>(be32(data + 4));
            if (data[8] != 8 || data[9] != 6) return false;
        } else if (type == "IDAT") {
            // The data chunks are pieces of one zlib stream and can only be inflated once joined.
            packed.insert(packed.end(), data, data + len);
        }
        i += 12 + len;
    }
    const std::size_t stride = static_cast<std::size_t>(out.width) * 4;
    // Each row has one filter byte in front: 2 x 3 pixels need (8 + 1) * 3 = 27 bytes.
    std::vector<std::uint8_t> raw((stride + 1) * static_cast<std::size_t>(out.height));
    uLongf rawSize = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK)
        return false;
    for (int y = 0; y < out.height; ++y) {
        const auto* row = &raw[static_cast<std::size_t>(y) * (stride + 1)];
        if (row[0] != 0) return false;
        out.rgba.insert(out.rgba.end(), row + 1, row + 1 + stride);
    }
    return true;
}

} // namespace sb
