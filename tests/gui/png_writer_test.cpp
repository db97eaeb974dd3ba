// The PNG encoder on its own: pixels come back in place and colour order, the file is one a
// strict reader accepts.

#include "tests/gui/png_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/gui/png_reader.h"

namespace {

using vpktest::gui::EncodePng;

TEST(PngWriter, PixelsRoundTripInPlaceAndOrder) {
  // 3 x 2: red, green, blue / white, black, grey.
  const std::vector<std::uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255,
                                         255, 255, 255, 0, 0, 0, 128, 128, 128};
  std::string why;
  const auto image = vpktest::DecodePng(EncodePng(3, 2, rgb), why);
  ASSERT_TRUE(image) << why;
  EXPECT_EQ(image->width, 3u);
  EXPECT_EQ(image->height, 2u);
  EXPECT_EQ(image->rgb, rgb);
}

TEST(PngWriter, RefusesABufferOfTheWrongSize) {
  EXPECT_THROW(EncodePng(2, 2, std::vector<std::uint8_t>(11)), std::invalid_argument);
  EXPECT_THROW(EncodePng(0, 1, {}), std::invalid_argument);
}

}  // namespace
