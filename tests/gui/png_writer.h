#pragma once
// A minimal PNG encoder for screenshots: 8-bit RGB, no filtering, one zlib stream.

#include <cstdint>
#include <vector>

namespace vpktest::gui {

// `rgb` holds height rows of width pixels, top row first, 3 bytes (R, G, B) per pixel.
std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height,
                                    const std::vector<std::uint8_t>& rgb);

}  // namespace vpktest::gui
