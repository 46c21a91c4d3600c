/*
 * Feeds decode_image whole, cut, altered and hand-built PNG files and checks its contract: on
 * success it gives RGBA pixels and an empty reason, on refusal a reason and no pixels. Ordinary
 * pictures come from the shared test helpers. The small writers at the top assemble chunks with
 * correct lengths and checksums, so that a file is wrong only in the way its test intends. Limits
 * on side and on bytes are tried separately, at the exact boundary and one step past it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/services/http.h"
#include "test_support.h"

namespace engine {
namespace {

using test::make_png;
using test::pixel_value;

// The byte budget moves to the end so that it can default to SIZE_MAX, leaving the side limit as
// the only one the caller sets.
bool decode(const std::string& bytes, int max_side, Image& out, std::string& why, std::size_t max_bytes = SIZE_MAX) {
    return decode_image(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), max_side, max_bytes, out,
                        why);
}

// PNG stores integers with the highest byte first: 1025 becomes 00 00 04 01.
void put_be32(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xff);
}

// The CRC-32 that PNG uses, computed bit by bit without a table. The mask 0u - (crc & 1u) is all
// ones when the low bit is set and zero otherwise, so the polynomial is applied without a branch.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (char ch : bytes) {
        // The cast comes first because a plain char may be signed, and a byte such as 0x89 would
        // then extend into the upper bits.
        crc ^= static_cast<std::uint8_t>(ch);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The length counts the data alone, while the checksum covers type and data but not the length. An
// empty IEND therefore takes 12 bytes.
void put_chunk(std::string& png, const std::string& type, const std::string& data) {
    put_be32(png, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    png += body;
    put_be32(png, crc32(body));
}

// A well-formed PNG header for a picture of width x height, followed by a few
// bytes of image data that could never fill it.
std::string png_header_claiming(std::uint32_t width, std::uint32_t height) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    // The explicit length is needed because the bytes include NUL, where a plain C string would
    // end. With the two sizes the header comes to 13 bytes.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);   // 8-bit RGBA, no interlace
    put_chunk(png, "IHDR", ihdr);
    put_chunk(png, "IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9));
    put_chunk(png, "IEND", "");
    return png;
}

// One stored channel is copied to red, green and blue, and a picture without alpha becomes opaque
// with 255.
TEST(DecodeImage, ProducesRgbaWhateverTheStoredChannels) {
    for (int channels : {1, 3, 4}) {
        SCOPED_TRACE(channels);
        Image img;
        std::string why;
        ASSERT_TRUE(decode(make_png(3, 2, channels), 64, img, why)) << why;
        EXPECT_EQ(img.width, 3);
        EXPECT_EQ(img.height, 2);
        ASSERT_EQ(img.rgba.size(), 3u * 2u * 4u);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                // Rows follow each other without padding: pixel 2,1 starts at (1 * 3 + 2) * 4 =
                // 20.
                const std::uint8_t* px = &img.rgba[static_cast<std::size_t>((y * 3 + x) * 4)];
                const std::uint8_t grey = pixel_value(x, y, 0);
                const std::uint8_t expected[4] = {
                    channels == 1 ? grey : pixel_value(x, y, 0),
                    channels == 1 ? grey : pixel_value(x, y, 1),
                    channels == 1 ? grey : pixel_value(x, y, 2),
                    channels == 4 ? pixel_value(x, y, 3) : std::uint8_t{255},
                };
                for (int c = 0; c < 4; ++c) EXPECT_EQ(px[c], expected[c]) << x << "," << y << " channel " << c;
            }
        }
    }
}

TEST(DecodeImage, SideLimitAppliesToWidthAndHeightInclusively) {
    struct Case {
        int width, height, max_side;
        bool accepted;
    };
    // The 2x3 case exceeds the limit by height alone. A limit of 0 refuses even a single pixel and
    // does not mean unlimited.
    for (const Case& c : {Case{3, 2, 3, true}, Case{3, 2, 2, false}, Case{2, 3, 2, false}, Case{1, 1, 1, true},
                          Case{1, 1, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " max " << c.max_side);
        Image img;
        std::string why;
        EXPECT_EQ(decode(make_png(c.width, c.height, 4), c.max_side, img, why), c.accepted);
        EXPECT_EQ(why.empty(), c.accepted);
    }
}

TEST(DecodeImage, RefusesWhatIsNotAWholePicture) {
    Image img;
    std::string why;
    EXPECT_FALSE(decode_image(nullptr, 0, 64, SIZE_MAX, img, why));
    EXPECT_FALSE(decode("<html>not found</html>", 64, img, why));
    EXPECT_FALSE(why.empty());
    const std::string png = make_png(4, 4, 4);
    Image whole;
    ASSERT_TRUE(decode(png, 64, whole, why));
    // Cut anywhere before the end marker, pixels are missing and the picture
    // must be refused; cut inside the end marker, every pixel is there.
    const std::size_t end_marker = png.find("IEND") - 4;
    for (std::size_t n = 0; n < png.size(); ++n) {
        SCOPED_TRACE(n);
        // Copied so a read past the end is caught by the sanitizer.
        const std::string cut = png.substr(0, n);
        Image part;
        const bool accepted = decode(cut, 64, part, why);
        if (n < end_marker) {
            EXPECT_FALSE(accepted);
        } else if (accepted) {
            // The decoder may accept or refuse a file cut here, but if it accepts, the pixels must
            // equal those of the whole file.
            EXPECT_EQ(part.rgba, whole.rgba);
        }
    }
}

// A budget in bytes holds whatever the header claims and however far the data
// would inflate; the reason names the size, never an unknown type.
TEST(DecodeImage, BudgetHoldsAgainstPictureBombs) {
    struct Case {
        const char* name;
        std::string png;
        std::size_t budget;
        const char* why;   // empty: accepted
    };
    std::string claims_gigabytes = make_png(2, 2, 4);
    // Steps back from the type to the length field, which is then overwritten in place; the file
    // itself keeps its size.
    const std::size_t idat = claims_gigabytes.find("IDAT") - 4;
    claims_gigabytes.replace(idat, 4, std::string("\x73\x73\x73\x73", 4));
    std::string empty_data = make_png(2, 2, 4);
    const std::size_t first_data = empty_data.find("IDAT") - 4;
    std::string empty_chunk = std::string("\0\0\0\0IDAT", 8);
    // With no data the checksum covers only the type. It is correct, so the emptiness of the chunk
    // is the one thing to object to.
    put_be32(empty_chunk, crc32("IDAT"));
    empty_data.insert(first_data, empty_chunk);
    // Each row inflates to one filter byte plus its pixels: 1x1 needs 1 + 4 = 5 bytes, 4x4 needs 4
    // * 17 = 68, and the case above that has 85. 1024x1025 takes 4198400 bytes against a budget of
    // 4194304, while 16x16 takes exactly 1024.
    const std::vector<Case> cases = {
        {"a chunk claiming 1.9 GB in a small file", claims_gigabytes, 4u << 20,
         "bad picture: a chunk runs past the end of the file"},
        {"an empty first data chunk", empty_data, 4u << 20, "bad picture: an empty data chunk"},
        {"inflates a thousandfold past its 1x1 size", test::make_png_bomb(1, 1, 64u << 20), 4u << 20,
         "picture too large: its data inflates past the 5 bytes its size needs"},
        {"inflates past its size by one row", test::make_png_bomb(4, 4, 4 * 17 + 17), 4u << 20,
         "picture too large: its data inflates past"},
        {"claims more than the budget", png_header_claiming(1024, 1025), 4u << 20,
         "picture too large: 1024x1025 needs more than 4194304 bytes"},
        {"claims more than the decoder reads", png_header_claiming(20000, 20000), SIZE_MAX,
         "picture too large: 20000x20000, at most 2048 a side"},
        {"fills its budget exactly", make_png(16, 16, 4), 16 * 16 * 4, ""},
        {"one byte over its budget", make_png(16, 16, 4), 16 * 16 * 4 - 1, "picture too large: 16x16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image img;
        std::string why;
        EXPECT_EQ(decode(c.png, 2048, img, why, c.budget), std::string(c.why).empty());
        // A prefix match, so a case may list only the beginning of a longer reason.
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        if (!why.empty()) {
            EXPECT_TRUE(img.rgba.empty());
        }
    }
}

TEST(DecodeImage, HugeHeaderIsRefusedWithoutDecoding) {
    const std::string png = png_header_claiming(100000, 100000);
    // With INT_MAX and the default budget neither limit from the caller stands in the way, so the
    // decoder's own bounds must refuse a picture of 40 billion bytes.
    for (int max_side : {2048, INT_MAX}) {
        SCOPED_TRACE(max_side);
        Image img;
        std::string why;
        EXPECT_FALSE(decode(png, max_side, img, why));
        EXPECT_FALSE(why.empty());
        EXPECT_TRUE(img.rgba.empty());
    }
}

}  // namespace
}  // namespace engine
