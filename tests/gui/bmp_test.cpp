// The Windows bitmap reader against netpbm's and ImageMagick's writers and
// netpbm's own reader, files it must refuse, and the import into icons.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/bmpinfo.h"
#include "gui/motif/icon.h"
#include "gui/motif/palette.h"
#include "tests/gui/support/tempcwd.h"

#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The common form in which source, reference and reader output are compared. An empty one stands
// for a failed parse or read and so matches no real picture.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;   // rows from the top, 0xRRGGBB
};

std::string run(const std::string& cmd)
{
    std::string out;
    // The exec silences stderr for the whole command line, pipelines included. The timeout applies
    // to the first program of a pipeline.
    FILE* p = popen(("exec 2>/dev/null; timeout 60 " + cmd).c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // A non-zero exit status replaces the output with a marker that callers compare against. For a
    // pipeline the shell reports the status of its last program.
    if (pclose(p) != 0) out = "<failed>";
    return out;
}

std::string plainPPM(const Picture& pic)
{
    std::ostringstream s;
    s << "P3\n" << pic.width << " " << pic.height << "\n255\n";
    // Channels are written as decimal numbers, so 0x123456 becomes "18 52 86".
    for (uint32_t c : pic.rgb) s << (c >> 16) << " " << (c >> 8 & 255) << " " << (c & 255) << "\n";
    return s.str();
}

Picture parsePlainPPM(const std::string& text)
{
    std::istringstream s(text);
    std::string magic;
    int maxval;
    Picture pic;
    s >> magic >> pic.width >> pic.height >> maxval;
    // Text that isn't a plain PPM with maximum 255, such as the "<failed>" marker from run, gives
    // an empty picture and makes the comparison fail.
    if (magic != "P3" || maxval != 255) return {};
    for (int i = 0; i < pic.width * pic.height; ++i) {
        int r, g, b;
        s >> r >> g >> b;
        pic.rgb.push_back((uint32_t)r << 16 | (uint32_t)g << 8 | (uint32_t)b);
    }
    return pic;
}

Picture randomPicture(int w, int h, const std::vector<uint32_t>& colours, unsigned seed)
{
    // The generator's sequence is fixed by the C++ standard, so a seed gives the same picture on
    // each run and a failure can be repeated.
    std::mt19937 rng(seed);
    Picture pic{w, h, {}};
    for (int i = 0; i < w * h; ++i) pic.rgb.push_back(colours[rng() % colours.size()]);
    return pic;
}

// What the reader delivers, as a picture with rows from the top.
Picture readWithOurs(const std::string& path, BMPInfoType* bmp)
{
    // The caller passes in the reader so that it can check its fields, or read on, after the rows
    // have been taken.
    bmp->setFileName(path.c_str());
    bmp->analyze();
    Picture pic{bmp->width, bmp->height, std::vector<uint32_t>((size_t)bmp->width * bmp->height)};
    for (int r = 0; r < bmp->height; ++r) {
        if (bmp->readData() != 0) return {};
        // Rows arrive from the bottom up: with height 7 the first row read belongs at y = 6, the
        // last at y = 0.
        int y = bmp->height - 1 - r;
        for (int x = 0; x < bmp->width; ++x) {
            // The type is also the number of bytes per pixel in the row buffer: 3 means the colour
            // itself, otherwise each byte is an index into the palette.
            const uint8_t* c = bmp->type == 3 ? &bmp->rowBuffer[3 * x] : bmp->palette[bmp->rowBuffer[x]];
            pic.rgb[(size_t)y * bmp->width + x] = (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | c[2];
        }
    }
    return pic;
}

uint32_t le32(const std::string& s, size_t at)
{
    // Going through uint8_t stops a negative char from spreading its sign into the higher bytes.
    // The top byte is widened to uint32_t so that the shift does not reach the sign bit of an int.
    return (uint8_t)s[at] | (uint8_t)s[at + 1] << 8 | (uint8_t)s[at + 2] << 16 | (uint32_t)(uint8_t)s[at + 3] << 24;
}

void setLe32(std::string& s, size_t at, uint32_t v)
{
    // Low byte first: -3 is stored as FD FF FF FF.
    for (int i = 0; i < 4; ++i) s[at + i] = (char)(v >> (8 * i));
}

const std::vector<uint32_t> TWO = {0x000000, 0xFFFFFF};
const std::vector<uint32_t> SIXTEEN = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00,
                                       0x505050, 0x808080, 0xAAAAAA, 0xFF8080, 0x80FF80, 0x8080FF, 0x123456, 0xFEDCBA};

std::vector<uint32_t> manyColours()
{
    std::vector<uint32_t> c;
    // 200 distinct colours, few enough for an 8-bit palette. The largest product, 199 * 0x10307 =
    // 13195889, is below 0xFFFFFF, so the mask merges none of them.
    for (int i = 0; i < 200; ++i) c.push_back((uint32_t)i * 0x10307 & 0xFFFFFF);
    return c;
}

}  // namespace

// Every row the reader delivers equals the reference decoder's row, for
// both writers, at each depth, on widths that leave padding.
TEST(BmpReader, AgreesWithNetpbmOnEveryPixel)
{
    TempDir dir;
    struct Case { const char* writer; int bpp, width, height; std::vector<uint32_t> colours; int headerSize; };
    // Most widths leave the row short of a multiple of four bytes: 33 pixels at 1 bit fill 5 bytes
    // and are padded to 8, 13 pixels at 24 bits fill 39 and are padded to 40. Seven pixels at 4
    // bits fill exactly 4. The last column tells the 40-byte header from the 124-byte one.
    const Case cases[] = {
        {"ppmtobmp -windows -bpp 1", 1, 33, 7, TWO, 40},
        {"ppmtobmp -windows -bpp 4", 4, 7, 5, SIXTEEN, 40},
        {"ppmtobmp -windows -bpp 4", 4, 13, 3, SIXTEEN, 40},
        {"ppmtobmp -windows -bpp 8", 8, 37, 11, manyColours(), 40},
        {"ppmtobmp -windows -bpp 24", 24, 13, 6, manyColours(), 40},
        {"convert - -type Palette -compress None BMP3:-", 8, 29, 9, manyColours(), 40},
        {"convert - -compress None BMP3:-", 24, 5, 4, manyColours(), 40},
        {"convert - -type Palette -compress None BMP:-", 8, 19, 7, manyColours(), 124},
        {"convert - -type TrueColor -compress None BMP:-", 24, 3, 5, manyColours(), 124},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string base = dir.file("f" + std::to_string(n++));
        // n has already been incremented for the file name, so the seeds run from 1 and differ for
        // each case.
        Picture pic = randomPicture(c.width, c.height, c.colours, (unsigned)n);
        zqtWriteFile(base + ".ppm", plainPPM(pic));
        ASSERT_NE(run(std::string(c.writer) + " < " + base + ".ppm > " + base + ".bmp"), "<failed>") << c.writer;
        std::string file = zqtReadFile(base + ".bmp");
        ASSERT_GT(file.size(), 54u) << c.writer;
        // The header size at offset 14 and the depth at offset 28 confirm that the writer produced
        // the variant the row names; otherwise the case could pass while testing another format.
        ASSERT_EQ(le32(file, 14), (uint32_t)c.headerSize) << c.writer;
        ASSERT_EQ((uint8_t)file[28], c.bpp) << c.writer;

        Picture reference = parsePlainPPM(run("bmptopnm " + base + ".bmp | ppmtoppm | pnmtoplainpnm"));
        // The reference decoder must first give back the source picture. Only then does a
        // difference further down point to the reader.
        ASSERT_EQ(reference.rgb, pic.rgb) << c.writer << ": the writer changed the picture";
        BMPInfoType bmp;
        Picture ours = readWithOurs(base + ".bmp", &bmp);
        EXPECT_EQ(bmp.bitsPerPixel, c.bpp);
        EXPECT_EQ(bmp.width, c.width);
        EXPECT_EQ(bmp.height, c.height);
        EXPECT_EQ(ours.rgb, reference.rgb) << c.writer << " " << c.width << "x" << c.height;
        EXPECT_EQ(bmp.readData(), -1) << "a row past the top";
    }
}

TEST(BmpReader, RowSizesFollowTheDepth)
{
    TempDir dir;
    struct Case { int bpp, width, bytesPerLine, count; std::vector<uint32_t> colours; };
    // The count is the padding per row: 33 bits need 5 bytes and 3 more make 8, and 3 pixels of 24
    // bits need 9 and 3 more make 12. Seven 4-bit pixels need 4 bytes and no padding.
    const Case cases[] = {
        {1, 33, 8, 3, TWO}, {4, 7, 4, 0, SIXTEEN}, {8, 5, 8, 3, manyColours()}, {24, 3, 12, 3, manyColours()},
    };
    for (const Case& c : cases) {
        std::string base = dir.file("r" + std::to_string(c.bpp));
        zqtWriteFile(base + ".ppm", plainPPM(randomPicture(c.width, 2, c.colours, 5)));
        ASSERT_NE(run("ppmtobmp -windows -bpp " + std::to_string(c.bpp) + " < " + base + ".ppm > " + base + ".bmp"),
                  "<failed>");
        BMPInfoType bmp;
        bmp.setFileName((base + ".bmp").c_str());
        bmp.analyze();
        EXPECT_EQ(bmp.bytesPerLine, c.bytesPerLine) << c.bpp;
        EXPECT_EQ(bmp.count, c.count) << c.bpp;
        EXPECT_EQ(bmp.type, c.bpp == 24 ? 3 : 1);
        // The buffer holds unpacked pixels, not file bytes: 33 one-bit pixels take 33 bytes here
        // although the row in the file takes 8.
        EXPECT_EQ(bmp.bufferSize, (size_t)c.width * bmp.type);
        EXPECT_EQ(bmp.actualLine, 1);
    }
}

// A colours-used field of 0 still reads the entries between the header and
// the rows; reading again after resetFile starts at the bottom row.
TEST(BmpReader, ZeroColoursUsedAndReset)
{
    TempDir dir;
    std::string base = dir.file("z");
    Picture pic = randomPicture(9, 4, SIXTEEN, 11);
    zqtWriteFile(base + ".ppm", plainPPM(pic));
    ASSERT_NE(run("ppmtobmp -windows -bpp 8 < " + base + ".ppm > " + base + ".bmp"), "<failed>");
    std::string file = zqtReadFile(base + ".bmp");
    // Offset 46 is the colours-used field. With 0 there, the number of entries has to come from
    // the space between the header and the rows.
    setLe32(file, 46, 0);
    zqtWriteFile(base + ".bmp", file);
    BMPInfoType bmp;
    EXPECT_EQ(readWithOurs(base + ".bmp", &bmp).rgb, pic.rgb);
    EXPECT_EQ(bmp.colors, 256);
    // The rows start at the offset stored at byte 10 and the headers end at 54, with four bytes
    // per entry: an offset of 1078 would give 1024 / 4 = 256 entries.
    EXPECT_EQ(bmp.paletteSize, (int)((le32(file, 10) - 54) / 4));
    bmp.resetFile();
    ASSERT_EQ(bmp.readData(), 0);
    for (int x = 0; x < 9; ++x) {
        const uint8_t* c = bmp.palette[bmp.rowBuffer[x]];
        // The bottom row of four is y = 3, so its pixels start at index 3 * 9 = 27.
        EXPECT_EQ((uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | c[2], pic.rgb[3 * 9 + x]);
    }
}

TEST(BmpReader, RefusedFilesHaveNoSize)
{
    TempDir dir;
    std::string base = dir.file("ok");
    zqtWriteFile(base + ".ppm", plainPPM(randomPicture(6, 3, SIXTEEN, 3)));
    ASSERT_NE(run("ppmtobmp -windows -bpp 8 < " + base + ".ppm > " + base + ".bmp"), "<failed>");
    // Each case below changes one thing in a fresh copy of this accepted file, so a refusal can be
    // traced to that change.
    const std::string good = zqtReadFile(base + ".bmp");
    struct Case { const char* what; size_t at; uint32_t value; int header; std::string cut; };
    const Case cases[] = {
        {"magic", 0, 0x5858, BMP_NOT_BM, ""},
        {"compressed", 30, 1, BMP_REFUSED, ""},
        {"top-down", 22, (uint32_t)-3, BMP_REFUSED, ""},
        {"16 bits", 28, 16, BMP_REFUSED, ""},
        {"huge width", 18, 100000, BMP_REFUSED, ""},
        {"core header", 14, 12, BMP_REFUSED, ""},
        {"short header", 0, 0, BMP_SHORT, "cut"},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        if (c.cut.empty()) {
            // The depth is a 16-bit field, so only two bytes are written; setLe32 would also
            // overwrite the start of the compression field at offset 30.
            if (c.at == 0) bytes[0] = 'X', bytes[1] = 'X';
            else if (c.at == 28) bytes[28] = (char)c.value, bytes[29] = 0;
            else setLe32(bytes, c.at, c.value);
        } else {
            // 30 bytes end in the middle of the 54 bytes of headers.
            bytes.resize(30);
        }
        // The index of the case gives each file its own name. This needs c to be a reference into
        // the array, not a copy.
        std::string path = dir.file(std::string("bad") + std::to_string(&c - cases) + ".bmp");
        zqtWriteFile(path, bytes);
        BMPInfoType bmp;
        bmp.setFileName(path.c_str());
        bmp.analyze();
        EXPECT_EQ(bmp.width, 0) << c.what;
        EXPECT_EQ(bmp.height, 0) << c.what;
        EXPECT_EQ(bmp.readData(), -1) << c.what;
        // After analyze a refusal shows only as a zero size. To see the reason, the file is opened
        // by hand and readHeader is called directly on that descriptor.
        bmp.Filepointer = open(path.c_str(), O_RDONLY);
        EXPECT_EQ(bmp.readHeader(), c.header) << c.what;
        bmp.close();
    }
    // Rows missing at the end: the row read fails, nothing overruns.
    std::string cut = good.substr(0, good.size() - 5);   // the top row is short
    // Six 8-bit pixels take 8 bytes with padding, so cutting 5 leaves 3 bytes of the last stored
    // row. Two rows still read well and the third fails.
    zqtWriteFile(dir.file("cut.bmp"), cut);
    BMPInfoType bmp;
    bmp.setFileName(dir.file("cut.bmp").c_str());
    bmp.analyze();
    // The header is intact, so the size is accepted; the missing bytes show up only when their row
    // is read.
    ASSERT_EQ(bmp.width, 6);
    EXPECT_EQ(bmp.readData(), 0);
    EXPECT_EQ(bmp.readData(), 0);
    EXPECT_EQ(bmp.readData(), -1);
    BMPInfoType none;
    none.setFileName(dir.file("missing.bmp").c_str());
    none.analyze();
    EXPECT_EQ(none.width, 0);
}

// Import: every palette colour goes to its nearest fixed colour, pure cyan
// to the background, rows turned top side up.
TEST(BmpImport, PaletteColoursMapToTheFixedPalette)
{
    TempCwd cwd;
    ASSERT_EQ(IconLibrary::IconLibCreate(), 1);
    // Besides pure cyan the list holds 0x01FEFF, which is off by one in two channels.
    const std::vector<uint32_t> colours = {0x00FFFF, 0x000000, 0xFF0000, 0xFFFF80, 0x000080, 0x7F7F7F, 0xF0F0F0, 0x01FEFF};
    for (int bpp : {4, 8, 24}) {
        Picture pic = randomPicture(11, 6, colours, (unsigned)bpp);
        zqtWriteFile("in.ppm", plainPPM(pic));
        ASSERT_NE(run("ppmtobmp -windows -bpp " + std::to_string(bpp) + " < in.ppm > in.bmp"), "<failed>");
        std::string name = "imported" + std::to_string(bpp);
        ASSERT_EQ(Icon::AddBMPtoIcons("in.bmp", name.c_str()), 1);
        Icon icon(name.c_str(), 1);
        ASSERT_EQ(icon.kind, ICON_KIND_INDEX);
        ASSERT_EQ(icon.width, 11);
        ASSERT_EQ(icon.height, 6);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 11; ++x) {
                uint32_t c = pic.rgb[(size_t)y * 11 + x];
                // The expected index comes from the same nearest-colour function, so this checks
                // the row order and the colour lookup at each depth. It doesn't show which index
                // cyan gets; the count below does.
                EXPECT_EQ(icon.GetIconPoint(x, y), (uint32_t)IconNearestPaletteIndex(c >> 16, c >> 8 & 255, c & 255))
                    << bpp << " bits at " << x << "," << y;
            }
    }
    Icon cyan("imported8", 1);
    int background = 0;
    // Counts the points with index 0. Any at all shows that the background colour is reached,
    // which the comparison above could not tell.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 11; ++x) background += cyan.GetIconPoint(x, y) == 0;
    EXPECT_GT(background, 0);
    zqtWriteFile("bad.bmp", "XX not a bitmap");
    EXPECT_EQ(Icon::AddBMPtoIcons("bad.bmp", "bad"), 0);
    // A refused import leaves no icon under that name, and an icon constructed for it has width 0.
    EXPECT_EQ(Icon("bad", 1).width, 0);
}
