/*
 * Builds a PNG in memory. The RGB rows each get a leading filter byte of 0, the whole is deflated
 * with zlib as one stream, and the result goes out after the signature as IHDR, one IDAT and IEND
 * chunks, each written by PutChunk with its length and CRC.
 */
#include "tests/gui/png_writer.h"

#include <zlib.h>

#include <stdexcept>
#include <string>

namespace vpktest::gui {
namespace {

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Most significant byte first; 259 gives 00 00 01 03.
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// Chunk: length (4 bytes, big-endian), type (4), data, CRC-32 of type and data (4).
void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5],
              const std::vector<std::uint8_t>& data) {
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  // The CRC starts at the type, after the 4-byte length already written.
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
  PutU32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height,
                                    const std::vector<std::uint8_t>& rgb) {
  const std::size_t rowBytes = std::size_t{width} * 3;
  if (width == 0 || height == 0 || rgb.size() != rowBytes * height) {
    throw std::invalid_argument("EncodePng: pixel buffer does not match the size");
  }
  // Each row is preceded by its filter type, 0 (none).
  std::vector<std::uint8_t> raw;
  // For 3 x 2 pixels: 9 bytes a row plus its filter byte, 20 in all.
  raw.reserve((rowBytes + 1) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    const auto row = rgb.begin() + static_cast<std::ptrdiff_t>(rowBytes * y);
    raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
  }
  // compressBound is the worst-case deflated size; the buffer is cut to the real size after
  // compress2.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  const int status = compress2(packed.data(), &packedSize, raw.data(),
                               static_cast<uLong>(raw.size()), Z_BEST_SPEED);
  if (status != Z_OK) {
    throw std::runtime_error("EncodePng: compress2 failed with " + std::to_string(status));
  }
  packed.resize(packedSize);

  // IHDR: width, height, bit depth 8, colour type 2 (RGB), compression, filter, interlace 0.
  std::vector<std::uint8_t> header;
  PutU32(header, width);
  PutU32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});
  return png;
}

}  // namespace vpktest::gui
