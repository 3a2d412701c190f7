#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include "image_test_support.h"

namespace pizzadrop::testing {
namespace {

constexpr std::uint32_t kFill = 0x55667788u;

// A raw file with the 0xFE prologue: the marker, a 32-bit length, the data.
Bytes rawLong(std::uint32_t length, const Bytes& data) {
    Bytes out = {0xFE};
    put32(out, length);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The first words of an Image header.
Bytes headerWords(std::initializer_list<std::uint32_t> words) {
    Bytes out;
    for (std::uint32_t w : words) put32(out, w);
    return out;
}

using RawFormat = ScreenTest;

TEST_F(RawFormat, CopiesItsDataOverTheBlock) {
    Image* image = make(16, 4, kFill);  // pitch 64, block 288
    const Bytes before = blockOf(*image);
    const Bytes data = headerWords({7, 4, 10, 2});
    ASSERT_EQ(load(rawLong(16, data), image), LoadResult::Ok);
    Bytes expected = before;
    std::copy(data.begin(), data.end(), expected.begin());
    EXPECT_EQ(blockOf(*image), expected);
    EXPECT_EQ(image->width(), 10);
    EXPECT_EQ(image->height(), 2);
    EXPECT_TRUE(imageLayoutValid(*image));
}

TEST_F(RawFormat, ShortDataCopiesWhatIsThere) {
    Image* image = make(16, 4, kFill);
    const Bytes before = blockOf(*image);
    Bytes data = headerWords({7, 4, 3});
    data.resize(10);  // type, bpp and the low half of the width
    ASSERT_EQ(load(rawLong(16, data), image), LoadResult::Ok);
    Bytes expected = before;
    std::copy(data.begin(), data.end(), expected.begin());
    EXPECT_EQ(blockOf(*image), expected);
    EXPECT_EQ(image->width(), 3);

    ASSERT_EQ(load(rawLong(0, {}), image), LoadResult::Ok);
    EXPECT_EQ(blockOf(*image), expected);
}

TEST_F(RawFormat, ShortPrologueIgnoresFourBytes) {
    Image* image = make(16, 4, kFill);
    Bytes file = {0xFD, 9, 9, 9, 9, 20, 0};
    Bytes data = headerWords({7, 4, 16, 4, 64});
    file.insert(file.end(), data.begin(), data.end());
    file.push_back(0xAB);  // past the length: not copied
    ASSERT_EQ(load(file, image), LoadResult::Ok);
    EXPECT_EQ(Bytes(image->block, image->block + 20), data);
    EXPECT_EQ(image->block[20], 0);
}

TEST_F(RawFormat, RefusesDataThatWouldBreakTheImageWhole) {
    Image* image = make(16, 4, kFill);  // block of 288 bytes
    const Bytes before = blockOf(*image);
    struct Case {
        const char* name;
        Bytes file;
    };
    Bytes tooLong = headerWords({7, 4, 16, 4, 64});
    tooLong.resize(289, 0);
    const Case cases[] = {
        {"longer than the block", rawLong(289, tooLong)},
        {"type 8", rawLong(4, headerWords({8}))},
        {"bpp 3", rawLong(8, headerWords({7, 3}))},
        {"width 0", rawLong(12, headerWords({7, 4, 0}))},
        {"wider than the pitch", rawLong(12, headerWords({7, 4, 17}))},
        {"taller than the block", rawLong(16, headerWords({7, 4, 16, 5}))},
        {"pitch below the width", rawLong(20, headerWords({7, 4, 16, 4, 60}))},
        {"rows that overflow 32 bits", rawLong(20, headerWords({7, 4, 1, 0x7FFFFFFF, 0x7FFFFFFF}))},
        {"prologue cut", {0xFE, 16, 0}},
        {"short prologue cut", {0xFD, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(c.file, image), LoadResult::BadFile);
        EXPECT_EQ(blockOf(*image), before);
    }

    Bytes whole = tooLong;
    whole.resize(288);
    EXPECT_EQ(load(rawLong(0xFFFFFFFFu, whole), image), LoadResult::Ok);  // what is there fits exactly
}

TEST_F(RawFormat, LaterBmpLoadsFollowTheHeaderItLeft) {
    Image* image = make(16, 4, kFill);
    // Two pixels wide and two tall, rows 9 bytes apart: not even word aligned.
    ASSERT_EQ(load(rawLong(20, headerWords({7, 4, 2, 2, 9})), image), LoadResult::Ok);
    BmpBuilder b;
    b.width = 3;
    b.height = 3;
    b.pixels = paddedRows({{1, 1, 1, 2, 2, 2, 3, 3, 3}, {4, 4, 4, 5, 5, 5, 6, 6, 6}, {7, 7, 7, 8, 8, 8, 9, 9, 9}});
    ASSERT_EQ(load(b.bytes(), image), LoadResult::Ok);
    EXPECT_EQ(pixelAt(*image, 0, 0), 0xFF070707u);
    EXPECT_EQ(pixelAt(*image, 1, 0), 0xFF080808u);
    EXPECT_EQ(pixelAt(*image, 0, 1), 0xFF040404u);
    EXPECT_EQ(pixelAt(*image, 1, 1), 0xFF050505u);
    std::uint32_t afterFirstRow;  // byte 8 of the rows: between the two rows
    std::memcpy(&afterFirstRow, image->pixels() + 8, 4);
    EXPECT_EQ(afterFirstRow & 0xFF, kFill & 0xFF);
}

using LoadImage = ScreenTest;

TEST_F(LoadImage, FormatFollowsTheFirstByte) {
    Image* image = make(4, 4, kFill);
    const Bytes before = blockOf(*image);
    for (const Bytes& file : {Bytes{}, Bytes{0x00}, Bytes{0x41, 0x4D}, Bytes{0xFF, 0, 0, 0, 0}, Bytes{0x43}}) {
        SCOPED_TRACE(file.size());
        EXPECT_EQ(load(file, image), LoadResult::BadFile);
        EXPECT_EQ(blockOf(*image), before);
    }
}

TEST_F(LoadImage, MissingFilesAndThingsThatAreNotFilesCannotBeOpened) {
    Image* image = make(4, 4);
    EXPECT_EQ(loadImage((scratch_ / "absent.bmp").string().c_str(), image), LoadResult::CannotOpen);
    EXPECT_EQ(loadImage("", image), LoadResult::CannotOpen);
    EXPECT_EQ(loadImage(nullptr, image), LoadResult::CannotOpen);
    EXPECT_EQ(loadImage(scratch_.string().c_str(), image), LoadResult::CannotOpen);
#if defined(_WIN32)
    // A pipe whose server waits for a client, and a character device: neither
    // is a file on a disk, and reading either could wait for ever.
    const std::string pipe = "\\\\.\\pipe\\pizzadrop-image-" + std::to_string(GetCurrentProcessId());
    const HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    EXPECT_EQ(loadImage(pipe.c_str(), image), LoadResult::CannotOpen);
    CloseHandle(server);
    EXPECT_EQ(loadImage("NUL", image), LoadResult::CannotOpen);
#elif !defined(__EMSCRIPTEN__)  // Emscripten's file systems make a plain file of a FIFO
    // Reading a FIFO with no writer would wait for ever.
    const std::string fifo = (scratch_ / "fifo.bmp").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(loadImage(fifo.c_str(), image), LoadResult::CannotOpen);
#endif
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(pixelAt(*image, x, y), kMaskColour);
    }
}

TEST_F(LoadImage, OnlyTheFirst259CharactersOfAPathCount) {
    std::string path = scratch_.string() + "/";
    if (path.size() > 259 - 8) GTEST_SKIP() << "the scratch folder's path is too long";
    path += std::string(259 - path.size(), 'p');
    BmpBuilder b;
    b.pixels = paddedRows({{3, 2, 1}});
    const auto bytes = b.bytes();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string longer = path + std::string(41, 'q');
    ASSERT_EQ(longer.size(), 300u);
    Image* image = make(1, 1);
    EXPECT_EQ(loadImage(longer.c_str(), image), LoadResult::Ok);
    EXPECT_EQ(pixelAt(*image, 0, 0), 0xFF010203u);
}

TEST_F(LoadImage, ClosesTheFileOnEveryPath) {
    Image* image = make(4, 4);
    BmpBuilder good;
    BmpBuilder cutShort = good;
    cutShort.pixels.clear();
    const std::vector<Bytes> files = {good.bytes(),
                                      cutShort.bytes(),
                                      Bytes{0x42, 0x41},
                                      Bytes{},
                                      Bytes{0x17},
                                      rawLong(4, headerWords({7})),
                                      rawLong(4, headerWords({8}))};
#if defined(_WIN32)
    // A handle left open would keep each file from being opened without
    // sharing afterwards.
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string path = write("picture" + std::to_string(i) + ".bmp", files[i]);
        loadImage(path.c_str(), image);
        const HANDLE alone = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(alone, INVALID_HANDLE_VALUE);
        if (alone != INVALID_HANDLE_VALUE) CloseHandle(alone);
    }
#else
    // open() hands out the lowest free descriptor, so a leaked one shows as
    // a higher number afterwards.
    const int lowestBefore = ::open(scratch_.c_str(), O_RDONLY);
    ::close(lowestBefore);
    for (const Bytes& file : files) load(file, image);
    loadImage(scratch_.c_str(), image);
    const int lowestAfter = ::open(scratch_.c_str(), O_RDONLY);
    ::close(lowestAfter);
    EXPECT_EQ(lowestAfter, lowestBefore);
#endif
}

#if defined(_WIN32)
// Another program may hold a picture open with no sharing at all: the file
// cannot be opened, at once, and the Image keeps what it held.
TEST_F(LoadImage, AFileAnotherProgramHoldsWithoutSharingCannotBeOpened) {
    BmpBuilder b;
    b.pixels = paddedRows({{3, 2, 1}});
    const std::string path = write("held.bmp", b.bytes());
    const HANDLE holder =
        CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    Image* image = make(1, 1, kFill);
    EXPECT_EQ(loadImage(path.c_str(), image), LoadResult::CannotOpen);
    EXPECT_EQ(pixelAt(*image, 0, 0), kFill);
    CloseHandle(holder);
    EXPECT_EQ(loadImage(path.c_str(), image), LoadResult::Ok);
    EXPECT_EQ(pixelAt(*image, 0, 0), 0xFF010203u);
}
#endif

// Bytes that a text mode would change (a carriage return before a line
// feed, the end-of-file mark 0x1A) are pixels like any other.
TEST_F(LoadImage, TextControlBytesReadAsThemselves) {
    BmpBuilder b;
    b.width = 2;
    b.height = -2;  // rows in file order
    b.pixels = paddedRows({{0x0D, 0x0A, 0x1A, 0x1A, 0x0D, 0x0A}, {0x0A, 0x0D, 0x0A, 0x1A, 0x1A, 0x1A}});
    Image* image = make(2, 2, kFill);
    ASSERT_EQ(load(b.bytes(), image), LoadResult::Ok);
    EXPECT_EQ(pixelAt(*image, 0, 0), 0xFF1A0A0Du);
    EXPECT_EQ(pixelAt(*image, 1, 0), 0xFF0A0D1Au);
    EXPECT_EQ(pixelAt(*image, 0, 1), 0xFF0A0D0Au);
    EXPECT_EQ(pixelAt(*image, 1, 1), 0xFF1A1A1Au);

    // Raw data is copied over the block byte for byte: pixels of the same
    // bytes after a header that fits the Image.
    Bytes data = headerWords({7, 4, 2, 2, 16, 0, 0, 0});
    const Bytes row = {0x0D, 0x0A, 0x1A, 0x0D, 0x0A, 0x0A, 0x1A, 0x0D, 0x1A, 0x0D, 0x0A, 0x0D, 0x0A, 0x1A, 0x1A, 0x0A};
    data.insert(data.end(), row.begin(), row.end());
    data.insert(data.end(), row.rbegin(), row.rend());
    Image* raw = make(2, 2, kFill);
    ASSERT_EQ(load(rawLong(static_cast<std::uint32_t>(data.size()), data), raw), LoadResult::Ok);
    EXPECT_EQ(blockOf(*raw), data);
}

TEST(LoadImageWithoutScreen, BmpAndRawAreNotReady) {
    ASSERT_EQ(openedScreen(), nullptr);
    // An Image made while a Screen was open outlives it.
    ASSERT_EQ(openScreen(415, 600, 32, 0, 0, 0), 0);
    Image* image = createImage(2, 2);
    closeScreen();
    ASSERT_NE(image, nullptr);

    const std::string folder = makeScratchFolder().string();
    ASSERT_FALSE(folder.empty());
    const auto write = [&](const char* name, const Bytes& bytes) {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    const Bytes before = blockOf(*image);
    EXPECT_EQ(loadImage(write("a.bmp", BmpBuilder{}.bytes()).c_str(), image), LoadResult::NotReady);
    EXPECT_EQ(loadImage(write("b.raw", rawLong(4, headerWords({7}))).c_str(), image), LoadResult::NotReady);
    EXPECT_EQ(loadImage(write("c.txt", Bytes{'x'}).c_str(), image), LoadResult::BadFile);
    EXPECT_EQ(loadImage((folder + "/absent.bmp").c_str(), image), LoadResult::CannotOpen);
    EXPECT_EQ(blockOf(*image), before);
    destroyImage(image);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pizzadrop::testing
