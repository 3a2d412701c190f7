// Pictures written by ImageMagick, in every BMP variant it can write, must
// load exactly as ImageMagick itself decodes them.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "image_test_support.h"

namespace pizzadrop::testing {
namespace {

constexpr int kWidth = 61;  // odd, so that rows carry padding at every depth
constexpr int kHeight = 37;

struct Variant {
    const char* name;
    const char* source;   // source.png or alpha.png
    const char* options;  // given to convert before the output
    const char* output;   // ImageMagick's format prefix
    // What the file must turn out to be, so that the table says what it tests.
    std::uint32_t headerSize;
    std::uint32_t bitsPerPixel;
    std::uint32_t compression;
    bool alpha;  // ImageMagick's alpha is compared; else ours must be opaque
    // ImageMagick widens 4-bit channels by a shift alone (15 becomes 240),
    // where ours repeat their bits (15 becomes 255); its values are widened
    // the same way before they are compared.
    bool nibbleChannels = false;
};

void PrintTo(const Variant& v, std::ostream* out) { *out << v.name; }

const Variant kVariants[] = {
    {"core 1-bit", "source.png", "-monochrome", "BMP2", 12, 1, 0, false},
    {"core 4-bit", "source.png", "-type Palette -colors 16", "BMP2", 12, 4, 0, false},
    {"core 8-bit", "source.png", "-type Palette -colors 200", "BMP2", 12, 8, 0, false},
    {"core 24-bit", "source.png", "", "BMP2", 12, 24, 0, false},
    {"info 1-bit", "source.png", "-monochrome", "BMP3", 40, 1, 0, false},
    {"info 4-bit", "source.png", "-type Palette -colors 16", "BMP3", 40, 4, 0, false},
    {"info 8-bit", "source.png", "-type Palette -colors 200 -compress None", "BMP3", 40, 8, 0, false},
    {"info 8-bit run-length", "source.png", "-type Palette -colors 200 -compress RLE", "BMP3", 40, 8, 1, false},
    {"info 24-bit", "source.png", "", "BMP3", 40, 24, 0, false},
    {"info 32-bit, fourth byte not alpha", "alpha.png", "-define bmp3:alpha=true", "BMP3", 40, 32, 0, false},
    {"v4 1-bit", "source.png", "-monochrome", "BMP", 108, 1, 0, false},
    {"v5 4-bit", "source.png", "-type Palette -colors 16", "BMP", 124, 4, 0, false},
    {"v5 8-bit", "source.png", "-type Palette -colors 200 -compress None", "BMP", 124, 8, 0, false},
    {"v5 8-bit run-length", "source.png", "-type Palette -colors 200", "BMP", 124, 8, 1, false},
    {"v5 16-bit 555", "source.png", "-define bmp:subtype=RGB555", "BMP", 124, 16, 3, false},
    {"v5 16-bit 565", "source.png", "-define bmp:subtype=RGB565", "BMP", 124, 16, 3, false},
    {"v5 16-bit 1555, alpha bit unused", "alpha.png", "-define bmp:subtype=ARGB1555", "BMP", 124, 16, 3, false},
    {"v5 16-bit 4444, alpha unused", "alpha.png", "-define bmp:subtype=ARGB4444", "BMP", 124, 16, 3, false, true},
    {"v5 24-bit", "source.png", "", "BMP", 124, 24, 0, false},
    {"v5 32-bit with alpha", "alpha.png", "", "BMP", 124, 32, 3, true},
};

const Variant& variantNamed(const std::string& name) {
    return *std::find_if(std::begin(kVariants), std::end(kVariants),
                         [&name](const Variant& each) { return each.name == name; });
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

bool run(const std::string& command) { return std::system((command + " 2>&1").c_str()) == 0; }

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t read32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void put32At(Bytes& b, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The same picture with its rows stored top row first.
Bytes topDown(const Bytes& bottomUp) {
    const std::uint32_t offset = read32(bottomUp, 10);
    const auto height = static_cast<std::int32_t>(read32(bottomUp, 22));
    const std::uint32_t depth = bottomUp[28] | bottomUp[29] << 8;
    const std::size_t stride = ((read32(bottomUp, 18) * depth + 31) / 32) * 4;
    Bytes out = bottomUp;
    for (std::int32_t row = 0; row < height; ++row) {
        const auto from = bottomUp.begin() + offset + row * stride;
        std::copy(from, from + stride, out.begin() + offset + (height - 1 - row) * stride);
    }
    put32At(out, 22, static_cast<std::uint32_t>(-height));
    return out;
}

// The same picture under a shorter information header: the first headerSize
// bytes of the old one stay, the rest goes, and the offsets follow.
Bytes withHeaderCutTo(const Bytes& file, std::uint32_t headerSize) {
    const std::uint32_t oldSize = read32(file, 14);
    Bytes out(file.begin(), file.begin() + 14 + headerSize);
    out.insert(out.end(), file.begin() + 14 + oldSize, file.end());
    put32At(out, 2, static_cast<std::uint32_t>(out.size()));
    put32At(out, 10, read32(file, 10) - (oldSize - headerSize));
    put32At(out, 14, headerSize);
    return out;
}

class ImageMagickPictures : public ScreenTest {
protected:
    static std::string convert() { return PIZZADROP_CONVERT; }

    // Writes source.png and alpha.png into the test's scratch folder: a
    // gradient in all three channels with magenta, white and black patches
    // (the colours of a pizza and its background), and the same with an
    // alpha ramp.
    bool makeSources() {
        const std::string source = quoted(path("source.png"));
        std::ostringstream make;
        make << convert() << " -size " << kWidth << "x" << kHeight << " gradient:'#ff0000-#0000ff'"
             << " '(' -size " << kHeight << "x" << kWidth << " gradient:'#00ff00-#000000' -rotate 90 ')'"
             << " -compose plus -composite -fill '#ff00ff' -draw 'rectangle 3,3 12,10'"
             << " -fill white -draw 'rectangle 20,5 25,9' -fill black -draw 'rectangle 30,20 40,30'"
             << " -alpha off " << source;
        return run(make.str()) && run(convert() + " " + source + " -alpha set -channel A -fx '(i+j)/(w+h)' +channel " +
                                      quoted(path("alpha.png")));
    }

    std::string write(const Variant& v) {
        const std::string bmp = path("picture.bmp");
        if (!run(convert() + " " + quoted(path(v.source)) + " " + v.options + " " + v.output + ":" + quoted(bmp))) {
            return {};
        }
        return bmp;
    }

    std::string path(const std::string& name) const { return (scratch_ / name).string(); }

    // ImageMagick's own decoding, 8 bits a channel, rows top first.
    Bytes reference(const std::string& bmp) {
        const std::string rgba = bmp + ".rgba";
        if (!run(convert() + " " + quoted(bmp) + " -depth 8 rgba:" + quoted(rgba))) return {};
        return readFile(rgba);
    }

    // Loads the file into Images larger than, as large as and smaller than the
    // picture, and compares each with ImageMagick's pixels.
    void expectSameAsImageMagick(const std::string& bmp, bool compareAlpha, bool nibbleChannels = false) {
        const Bytes rgba = reference(bmp);
        ASSERT_EQ(rgba.size(), static_cast<std::size_t>(kWidth * kHeight * 4));
        for (const auto& [width, height] :
             {std::pair{kWidth + 3, kHeight + 2}, std::pair{kWidth, kHeight}, std::pair{40, 20}}) {
            SCOPED_TRACE(::testing::Message() << "Image " << width << "x" << height);
            Image* image = make(width, height);
            ASSERT_EQ(loadImage(bmp.c_str(), image), LoadResult::Ok);
            int wrong = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    std::uint32_t want = kMaskColour;
                    if (x < kWidth && y < kHeight) {
                        const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
                        const auto channel = [nibbleChannels](std::uint32_t c) {
                            return nibbleChannels ? c | c >> 4 : c;
                        };
                        const std::uint32_t alpha = compareAlpha ? channel(p[3]) : 0xFF;
                        want = alpha << 24 | channel(p[0]) << 16 | channel(p[1]) << 8 | channel(p[2]);
                    }
                    const std::uint32_t got = pixelAt(*image, x, y);
                    if (got != want && ++wrong <= 3) {
                        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " instead of " << want;
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
};

class EveryVariant : public ImageMagickPictures, public ::testing::WithParamInterface<Variant> {};

TEST_P(EveryVariant, LoadsAsImageMagickDecodesIt) {
    const Variant& v = GetParam();
    ASSERT_TRUE(makeSources()) << "ImageMagick's " << convert() << " could not make the source pictures";
    const std::string bmp = write(v);
    ASSERT_FALSE(bmp.empty()) << "ImageMagick could not write this variant";
    const Bytes file = readFile(bmp);
    ASSERT_GT(file.size(), 54u);
    const std::uint32_t headerSize = read32(file, 14);
    EXPECT_EQ(headerSize, v.headerSize);
    EXPECT_EQ(static_cast<std::uint32_t>(headerSize == 12 ? file[24] : file[28]), v.bitsPerPixel);
    EXPECT_EQ(headerSize == 12 ? 0u : read32(file, 30), v.compression);
    expectSameAsImageMagick(bmp, v.alpha, v.nibbleChannels);
}

INSTANTIATE_TEST_SUITE_P(ImageMagick, EveryVariant, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             }
                             return name;
                         });

// ImageMagick writes only bottom-up files, so the top-down ones are made from
// them; ImageMagick still decodes the result on its own.
TEST_F(ImageMagickPictures, TopDownCopiesLoadAsImageMagickDecodesThem) {
    ASSERT_TRUE(makeSources());
    for (const char* name : {"info 24-bit", "v5 32-bit with alpha"}) {
        const Variant& v = variantNamed(name);
        SCOPED_TRACE(v.name);
        const std::string bmp = write(v);
        ASSERT_FALSE(bmp.empty());
        const std::string flipped = path("top-down.bmp");
        writeFile(flipped, topDown(readFile(bmp)));
        expectSameAsImageMagick(flipped, v.alpha);
    }
}

// ImageMagick writes no 52- or 56-byte headers, which hold the colour masks
// and then the alpha mask inside, so those are cut from its 124-byte ones;
// ImageMagick still decodes the result on its own.
TEST_F(ImageMagickPictures, ShortMaskHeadersLoadAsImageMagickDecodesThem) {
    ASSERT_TRUE(makeSources());
    const struct {
        const char* variant;
        std::uint32_t headerSize;
        bool alpha;
    } cases[] = {
        {"v5 16-bit 565", 52, false},
        {"v5 16-bit 565", 56, false},
        {"v5 32-bit with alpha", 52, false},
        {"v5 32-bit with alpha", 56, true},
    };
    for (const auto& c : cases) {
        const Variant& v = variantNamed(c.variant);
        SCOPED_TRACE(::testing::Message() << v.name << " under a " << c.headerSize << "-byte header");
        const std::string bmp = write(v);
        ASSERT_FALSE(bmp.empty());
        const std::string shortened = path("short-header.bmp");
        writeFile(shortened, withHeaderCutTo(readFile(bmp), c.headerSize));
        expectSameAsImageMagick(shortened, c.alpha);
    }
}

}  // namespace
}  // namespace pizzadrop::testing
