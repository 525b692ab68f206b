// The Windows bitmap reader: headers and palette with their bounds checked,
// then raw rows unpacked one value (or three) per pixel.
#include "gui/motif/bmpinfo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads one bitmap file row by row through a descriptor that stays open between calls. analyze()
// opens the named file, has readHeader() check it and fill the palette, and works out the stored
// row length; readData() then takes the next readHeight rows from the current file position and
// unpacks them into rowBuffer. So setFileName() comes before analyze(), and analyze() before
// readData(). To read the rows again, resetFile() reopens the file.
constexpr int FILE_HEADER = 14;
constexpr int INFO_HEADER_MIN = 40;

// The top byte is cast before the shift, so a value of 128 or more does not run into the sign bit
// of an int.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

}  // namespace

BMPInfoType::BMPInfoType()
    : palette{}, Filename("empty-file"), rowBuffer(nullptr), rowCursor(0), lineBuffer(nullptr), width(0),
      height(0), Filepointer(-1), bitsPerPixel(0), compression(0), colors(0), usedColors(0), paletteSize(0),
      type(0), bytesPerLine(0), actualLine(0), count(0), readHeight(1), bufferSize(0), headerSize(0),
      dataOffset(0), rowsRead(0), callerBuffer(nullptr), callerSize(0), ownBuffer(nullptr), ownSize(0)
{
}

BMPInfoType::~BMPInfoType()
{
    close();
    // rowBuffer is not deleted: it is an alias of ownBuffer or of the caller's memory.
    delete[] ownBuffer;
    delete[] lineBuffer;
}

void BMPInfoType::setFileName(const char* name) { snprintf(Filename, sizeof Filename, "%s", name ? name : ""); }

// The size is compared with the need in readData(), not here. A null buffer brings the object's
// own one back.
void BMPInfoType::setBuffer(uint8_t* buffer, size_t size)
{
    callerBuffer = buffer;
    callerSize = buffer ? size : 0;
    rowBuffer = buffer ? buffer : ownBuffer;
}

// Loops because read() may deliver fewer bytes than asked. End of file before n bytes counts as
// failure.
int BMPInfoType::readFully(void* buffer, size_t n)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < n) {
        ssize_t r = read(Filepointer, out + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return 0;
        done += (size_t)r;
    }
    return 1;
}

int BMPInfoType::readHeader()
{
    uint8_t file[FILE_HEADER], info[INFO_HEADER_MIN];
    if (Filepointer < 0 || !readFully(file, FILE_HEADER)) return BMP_SHORT;
    if (file[0] != 'B' || file[1] != 'M') return BMP_NOT_BM;
    if (!readFully(info, INFO_HEADER_MIN)) return BMP_SHORT;
    dataOffset = le32(file + 10);
    uint32_t hsize = le32(info);
    int32_t w = (int32_t)le32(info + 4), h = (int32_t)le32(info + 8);
    int bpp = le16(info + 14);
    uint32_t comp = le32(info + 16);
    uint32_t used = le32(info + 32), important = le32(info + 36);
    if (hsize < INFO_HEADER_MIN || hsize > 4096 || comp != 0) return BMP_REFUSED;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return BMP_REFUSED;
    // A height below 1 covers the negative heights of top-down files. The limits also bound the
    // later size products: 4096 x 4096 is exactly BMP_MAX_PIXELS.
    if (w < 1 || h < 1 || w > BMP_MAX_SIDE || h > BMP_MAX_SIDE || (long)w * h > BMP_MAX_PIXELS)
        return BMP_REFUSED;
    headerSize = (int)hsize;
    width = w;
    height = h;
    bitsPerPixel = bpp;
    compression = 0;
    colors = used == 0 || used > 256 ? 256 : (int)used;
    usedColors = important > 256 ? 256 : (int)important;
    paletteSize = colors;
    if (bpp < 24) {
        // The palette lies between the headers and the rows, so its length comes from the offsets,
        // not from the colour count: a data offset of 1078 with a 40-byte header gives (1078 - 40
        // - 14) / 4 = 256 entries. The clamp keeps the loop inside palette.
        long entries = ((long)dataOffset - headerSize - FILE_HEADER) / 4;
        if (entries < 0) entries = 0;
        if (entries > 256) entries = 256;
        // The header may be longer than the 40 bytes read so far, so the palette start is sought
        // explicitly.
        if (lseek(Filepointer, FILE_HEADER + headerSize, SEEK_SET) < 0) return BMP_SHORT;
        uint8_t quad[4];
        paletteSize = 0;
        for (long i = 0; i < entries; ++i) {
            if (!readFully(quad, 4)) return BMP_SHORT;
            // The file stores blue, green, red and a fourth byte, which is dropped.
            palette[i][0] = quad[2];
            palette[i][1] = quad[1];
            palette[i][2] = quad[0];
            ++paletteSize;
        }
    }
    // Leaves the file at the first stored row; readData() relies on this and does not seek.
    if (lseek(Filepointer, dataOffset, SEEK_SET) < 0) return BMP_SHORT;
    return BMP_OK;
}

void BMPInfoType::analyze()
{
    close();
    width = height = 0;
    rowsRead = 0;
    Filepointer = open(Filename, O_RDONLY | O_CLOEXEC);
    if (Filepointer < 0) return;
    if (readHeader() != BMP_OK) {
        width = height = 0;
        close();
        return;
    }
    type = 1;
    long raw;
    switch (bitsPerPixel) {
    case 1: raw = (width + 7) / 8; break;
    case 4: raw = (width + 1) / 2; break;
    case 8: raw = width; break;
    default: raw = (long)width * 3; type = 3; break;
    }
    // The outer modulo turns a padding of 4 into 0. At 24 bits a width of 5 gives raw 15, count 1
    // and 16 bytes per line; a width of 4 gives raw 12 and count 0.
    count = (int)((4 - raw % 4) % 4);
    bytesPerLine = (int)(raw + count);
    delete[] lineBuffer;
    lineBuffer = new ("BMPInfoType", "uint8_t", "lineBuffer") uint8_t[bytesPerLine];
    if (!lineBuffer) {
        width = height = 0;
        close();
        return;
    }
    actualLine = height - 1;
    bufferSize = (size_t)width * readHeight * type;
}

int BMPInfoType::readData()
{
    if (Filepointer < 0 || !lineBuffer || width < 1 || readHeight < 1) return -1;
    // Worked out again because readHeight is public and may have changed since analyze().
    bufferSize = (size_t)width * readHeight * type;
    if (callerBuffer && callerSize >= bufferSize) {
        // A caller's buffer that is too small is passed over for this call, so the pixels must be
        // fetched through rowBuffer.
        rowBuffer = callerBuffer;
    } else {
        if (ownSize < bufferSize) {
            delete[] ownBuffer;
            ownBuffer = new ("BMPInfoType", "uint8_t", "rowBuffer") uint8_t[bufferSize];
            ownSize = ownBuffer ? bufferSize : 0;
        }
        rowBuffer = ownBuffer;
        if (!rowBuffer) return -1;
    }
    rowCursor = 0;
    for (int r = 0; r < readHeight; ++r) {
        // A call that asks for more rows than remain returns -1 after unpacking those that were
        // left; rowCursor tells how many values were written.
        if (rowsRead >= height || !readFully(lineBuffer, (size_t)bytesPerLine)) return -1;
        ++rowsRead;
        for (int x = 0; x < width; ++x) {
            switch (bitsPerPixel) {
            // The leftmost pixel is the highest bit: x = 10 takes byte 1 shifted right by 5.
            case 1: rowBuffer[rowCursor++] = (lineBuffer[x / 8] >> (7 - x % 8)) & 1; break;
            // Even x is the high half of the byte, odd x the low half.
            case 4: rowBuffer[rowCursor++] = x % 2 ? lineBuffer[x / 2] & 0x0F : lineBuffer[x / 2] >> 4; break;
            case 8: rowBuffer[rowCursor++] = lineBuffer[x]; break;
            default:
                rowBuffer[rowCursor++] = lineBuffer[3 * x + 2];
                rowBuffer[rowCursor++] = lineBuffer[3 * x + 1];
                rowBuffer[rowCursor++] = lineBuffer[3 * x];
                break;
            }
        }
    }
    return 0;
}

void BMPInfoType::resetFile()
{
    close();
    analyze();
}

void BMPInfoType::close()
{
    // The :: reaches the system call, which this method's name hides. Setting -1 afterwards makes
    // a repeated close harmless.
    if (Filepointer >= 0) ::close(Filepointer);
    Filepointer = -1;
}

void BMPInfoType::print()
{
    fprintf(stderr, "Filepointer = %d\n", Filepointer);
    fprintf(stderr, "Filename = <%s>\n", Filename);
    fprintf(stderr, "width = %d height = %d\n", width, height);
    fprintf(stderr, "bitsPerPixel= %d\n", bitsPerPixel);
    fprintf(stderr, "compression= %d\n", compression);
    fprintf(stderr, "colors= %d\n", colors);
    fprintf(stderr, "usedColors= %d\n", usedColors);
    fprintf(stderr, "type= %d\n", type);
    fprintf(stderr, "bytesPerLine = %d\n", bytesPerLine);
    fprintf(stderr, "actualLine= %d\n", actualLine);
    fprintf(stderr, "count = %d\n", count);
    fprintf(stderr, "readHeight=%d\n", readHeight);
    fprintf(stderr, "bufferSize = %d\n", (int)bufferSize);
}
