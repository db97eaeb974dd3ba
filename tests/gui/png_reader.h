/*
 * Decodes a PNG byte buffer into gui::Pixels by walking its chunks from just after the signature
 * up to IEND. Each chunk's CRC is checked; IHDR gives the size and must name 8-bit RGB without
 * interlace; IDAT data is gathered in order; and other chunks are checked and skipped. The
 * gathered data is inflated in one go and each row's filter byte is stripped; any mismatch returns
 * nothing, with the reason in why.
 */
#pragma once
// Reads back the PNG files the driver writes (8-bit RGB, filter type 0), checking every chunk's
// CRC and the image data's length: what a viewer would choke on fails here.

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/gui/screenshot.h"

namespace vpktest {

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The image, or nothing with `why` set.
inline std::optional<gui::Pixels> DecodePng(const std::vector<std::uint8_t>& png,
                                            std::string& why) {
  // Big-endian 32-bit read, the way PNG stores lengths, sizes and CRCs.
  const auto u32 = [&png](std::size_t at) {
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
           std::uint32_t{png[at + 2]} << 8 | std::uint32_t{png[at + 3]};
  };
  static const std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || !std::equal(kSignature, kSignature + 8, png.begin())) {
    why = "no PNG signature";
    return std::nullopt;
  }
  gui::Pixels image;
  std::vector<std::uint8_t> packed;
  bool ended = false;
  for (std::size_t at = 8; !ended;) {
    // The 12 bytes are the length, type and CRC around the chunk's data.
    if (at + 12 > png.size() || at + 12 + u32(at) > png.size()) {
      why = "chunk runs past the end";
      return std::nullopt;
    }
    const std::uint32_t length = u32(at);
    const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           png.begin() + static_cast<std::ptrdiff_t>(at + 8));
    // The CRC covers the type and the data, not the length.
    const uLong crc = crc32(0, png.data() + at + 4, length + 4);
    if (crc != u32(at + 8 + length)) {
      why = "bad CRC in " + type;
      return std::nullopt;
    }
    const std::size_t data = at + 8;
    if (type == "IHDR") {
      image.width = u32(data);
      image.height = u32(data + 4);
      if (length != 13 || png[data + 8] != 8 || png[data + 9] != 2 || png[data + 12] != 0) {
        why = "not an 8-bit RGB, non-interlaced header";
        return std::nullopt;
      }
    } else if (type == "IDAT") {
      packed.insert(packed.end(), png.begin() + static_cast<std::ptrdiff_t>(data),
                    png.begin() + static_cast<std::ptrdiff_t>(data + length));
    } else if (type == "IEND") {
      ended = true;
    }
    // Next chunk: past the 8 bytes of length and type, the data, and the 4-byte CRC.
    at = data + length + 4;
  }
  const std::size_t rowBytes = std::size_t{image.width} * 3;
  // One spare byte beyond the expected size: a stream that inflates to more fails, either in
  // uncompress or in the size check below. For 3 x 2 pixels each row takes 9 bytes plus a filter
  // byte, 20 in all, in a 21-byte buffer.
  std::vector<std::uint8_t> raw((rowBytes + 1) * image.height + 1);
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (image.width == 0 ||
      uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
      rawSize != (rowBytes + 1) * image.height) {
    why = "image data does not inflate to the header's size";
    return std::nullopt;
  }
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::size_t row = y * (rowBytes + 1);
    // Only filter type 0 is accepted, so row bytes are copied as they stand.
    if (raw[row] != 0) {
      why = "unexpected filter type";
      return std::nullopt;
    }
    image.rgb.insert(image.rgb.end(), raw.begin() + static_cast<std::ptrdiff_t>(row + 1),
                     raw.begin() + static_cast<std::ptrdiff_t>(row + 1 + rowBytes));
  }
  return image;
}

}  // namespace vpktest
