// BMPInfoType: a reader of uncompressed Windows bitmap files (an information
// header of 40 bytes or more, 1, 4, 8 or 24 bits per pixel) that delivers
// the rows bottom row first, as palette indices or red, green and blue.
#pragma once
#include "gui/motif/memalloc.h"

#include <cstddef>
#include <cstdint>

constexpr int BMP_MAX_SIDE = 4096;
constexpr long BMP_MAX_PIXELS = 16L * 1024 * 1024;

enum BMPHeaderResult {
    BMP_OK = 0,
    BMP_SHORT = -1,       // a header cannot be read whole
    BMP_NOT_BM = -2,      // the file does not begin with "BM"
    BMP_REFUSED = -3,     // compressed, top-down, another depth or size out of bounds
};

class BMPInfoType : public MemObject {
public:
    uint8_t  palette[256][3];   // red, green, blue
    char     Filename[1024];
    uint8_t* rowBuffer;         // the pixels of the rows read last
    size_t   rowCursor;         // write position in rowBuffer
    uint8_t* lineBuffer;        // one raw row as stored
    int      width, height;
    int      Filepointer;       // file descriptor, -1 when closed
    int      bitsPerPixel;
    int      compression;
    int      colors;            // colours used; 0 in the file means 256
    int      usedColors;        // important colours
    int      paletteSize;       // palette entries read (24 bits: colors)
    int      type;              // values per pixel: 1, or 3 for 24 bits
    int      bytesPerLine;      // raw row with its padding to 4 bytes
    int      actualLine;        // height - 1
    int      count;             // padding bytes of a raw row
    int      readHeight;        // rows per readData
    size_t   bufferSize;        // width x readHeight x type
    int      headerSize;        // information header bytes
    uint32_t dataOffset;        // file offset of the rows
    int      rowsRead;

    BMPInfoType();
    ~BMPInfoType();
    void setFileName(const char* name);
    // A buffer of the caller's, used while it holds bufferSize bytes; never freed here.
    void setBuffer(uint8_t* buffer, size_t size);
    void analyze();     // width and height stay 0 when the file cannot be read
    int  readHeader();  // BMPHeaderResult
    int  readData();    // the next row into rowBuffer; 0, or -1
    void resetFile();   // reading starts again at the bottom row
    void close();
    void print();       // the fields on standard error

    BMPInfoType(const BMPInfoType&) = delete;
    BMPInfoType& operator=(const BMPInfoType&) = delete;

private:
    uint8_t* callerBuffer;
    size_t   callerSize;
    uint8_t* ownBuffer;
    size_t   ownSize;
    int readFully(void* buffer, size_t n);
};
