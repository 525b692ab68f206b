// Icon records: construction, pixels, loading from and saving into the icon
// library, and the built-in question-mark icon.
#include "gui/motif/icon.h"

#include <cstring>

namespace {

// An indexed record stores all 256 palette entries, three bytes each in the order red, green,
// blue, whatever its colour count says.
constexpr int PALETTE_BYTES = 256 * 3;
constexpr uint32_t WHITE = 0xFFFFFF;

// Both sides are tested before the product is formed, so w * h is at most 4096 * 4096 = 16777216
// and cannot overflow a 32-bit long.
bool sizeInBounds(long w, long h)
{
    return w >= 1 && h >= 1 && w <= ICON_MAX_SIDE && h <= ICON_MAX_SIDE && w * h <= ICON_MAX_PIXELS;
}

// Stores the low byte first, the order IconLoadGetInt expects: 258 becomes 2, 1, 0, 0. The
// unsigned copy keeps the shifts well defined for negative values.
void putInt(uint8_t* p, int32_t v)
{
    uint32_t u = (uint32_t)v;
    p[0] = (uint8_t)u; p[1] = (uint8_t)(u >> 8); p[2] = (uint8_t)(u >> 16); p[3] = (uint8_t)(u >> 24);
}

// Columns of the set pixels of the question mark, row by row from the top.
const char* const QUESTION_MARK[16] = {
    "", "789", "679", "45a", "4a", "a", "9", "78", "6", "6", "69", "78", "", "78", "78", "",
};

}  // namespace

// Bitmap bits run on from one row to the next and only the last byte is padded: 10 x 3 pixels are
// 30 bits, so 4 bytes. The 0 for an unknown kind or a bad size serves callers as the failure
// value.
long IconDataSize(int kind, int width, int height)
{
    if (!sizeInBounds(width, height)) return 0;
    long pixels = (long)width * height;
    switch (kind) {
    case ICON_KIND_BITMAP: return (pixels + 7) / 8;
    case ICON_KIND_INDEX: return pixels;
    case ICON_KIND_RGB: return pixels * 3;
    default: return 0;
    }
}

// A failed open leaves handle null and left 0, so later reads of one or more bytes fail by
// themselves and the caller may test handle alone.
IconLoad::IconLoad(const char* name, int fileOnly, int* type) : handle(nullptr), size(0), left(0)
{
    handle = IconLibrary::IconLibReadOpen(name, type, &size, fileOnly);
    left = handle ? size : 0;
}

IconLoad::~IconLoad() { IconLibrary::IconLibReadClose(handle); }

// A stored 0 and a short record look alike here. The icon loaders can live with that for width and
// height, because IconDataSize refuses a side of 0.
int32_t IconLoad::IconLoadGetInt()
{
    uint8_t b[4];
    if (!IconLoadGetBytes(b, 4)) return 0;
    return (int32_t)((uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24);
}

int IconLoad::IconLoadGetBytes(void* buffer, int count)
{
    // A request larger than the rest is refused whole and consumes nothing, so left still tells
    // how much can be read.
    if (!handle || count < 0 || count > left) return 0;
    if (IconLibrary::IconLibReadRead(handle, buffer, count) != count) {
        // After a failed library read the position is no longer known to fit the record, so the
        // rest is given up.
        left = 0;
        return 0;
    }
    left -= count;
    return 1;
}

// The empty state: no data and size 0. The other constructors here delegate to it first, so they
// can return early at any failure and still leave an icon that can be destroyed.
Icon::Icon() : width(0), height(0), kind(ICON_KIND_NONE), colorCount(0), palette{}, notOwned(0), data(nullptr) {}

Icon::Icon(int k, int w, int h) : Icon()
{
    long n = IconDataSize(k, w, h);
    if (!n) return;
    data = new ("Icon", "uint8_t", "data") uint8_t[n];
    if (!data) return;
    // Kind and size are set only once the data exists, so an icon without data keeps size 0.
    kind = k;
    width = w;
    height = h;
    if (k == ICON_KIND_BITMAP) {
        colorCount = 2;
        palette[0] = WHITE;
    }
}

Icon::Icon(const char* name, int fileOnly) : Icon()
{
    int type = 0;
    // The reader lives only for this constructor; its destructor closes the library on each way
    // out, also when a loader gives up half way.
    IconLoad load(name, fileOnly, &type);
    if (!load.handle) return;
    switch (type) {
    case ICON_TYPE_BITMAP: loadIconBitmap(&load); break;
    case ICON_TYPE_INDEX: loadIconIndex(&load); break;
    case ICON_TYPE_RGB: loadIconRgb(&load); break;
    default: break;
    }
}

Icon::~Icon()
{
    if (!notOwned) delete[] data;
}

// Kind, colour count and palette stay as they are; a missing icon is recognised by its null data
// and size 0.
void Icon::clear()
{
    if (!notOwned) delete[] data;
    data = nullptr;
    notOwned = 0;
    width = height = 0;
}

// The pixels of a kind and size, when exactly they are what is left of the
// record; anything else leaves the icon empty (a missing icon).
bool Icon::takePixels(IconLoad* load, int k, int w, int h)
{
    long n = IconDataSize(k, w, h);
    // The exact match refuses both a cut-off record and one with extra bytes, before anything is
    // allocated. A 16 x 16 bitmap needs 32 bytes, so its record must hold 40: two sizes of 4 bytes
    // and the pixels.
    if (!n || n != load->left) return false;
    data = new ("Icon", "uint8_t", "data") uint8_t[n];
    if (!data) return false;
    if (!load->IconLoadGetBytes(data, (int)n)) {
        clear();
        return false;
    }
    width = w;
    height = h;
    kind = k;
    return true;
}

void Icon::loadIconBitmap(IconLoad* load)
{
    // The declarators are evaluated from left to right, so width is read before height, as
    // IconSaveIcon writes them.
    int w = load->IconLoadGetInt(), h = load->IconLoadGetInt();
    if (!takePixels(load, ICON_KIND_BITMAP, w, h)) return;
    colorCount = 2;
    palette[0] = WHITE;
    palette[1] = 0;
}

void Icon::loadIconIndex(IconLoad* load)
{
    int w = load->IconLoadGetInt(), h = load->IconLoadGetInt();
    int colours = load->IconLoadGetInt();
    uint8_t rgb[PALETTE_BYTES];
    // The palette must be read before takePixels, which accepts the pixels only if nothing else is
    // left. A 16 x 16 indexed icon thus has 12 + 768 + 256 = 1036 data bytes.
    if (load->left < PALETTE_BYTES || !load->IconLoadGetBytes(rgb, PALETTE_BYTES)) return;
    if (!takePixels(load, ICON_KIND_INDEX, w, h)) return;
    for (int i = 0; i < 256; ++i)
        palette[i] = (uint32_t)rgb[3 * i] << 16 | (uint32_t)rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    colorCount = colours;
}

void Icon::loadIconRgb(IconLoad* load)
{
    int w = load->IconLoadGetInt(), h = load->IconLoadGetInt();
    takePixels(load, ICON_KIND_RGB, w, h);
}

void Icon::SetIconPoint(int x, int y, uint32_t value)
{
    if (!data || x < 0 || y < 0 || x >= width || y >= height) return;
    // The running pixel number addresses all kinds: in an icon 10 wide, point (3, 2) is number 23,
    // which is bit 7 of byte 2 in a bitmap and bytes 69 to 71 in RGB.
    long i = (long)y * width + x;
    switch (kind) {
    case ICON_KIND_BITMAP:
        // Only the lowest bit of the value counts, and the first pixel of a byte is its lowest
        // bit. GetIconPoint must use the same order.
        if (value & 1) data[i / 8] |= (uint8_t)(1 << (i % 8));
        else data[i / 8] &= (uint8_t)~(1 << (i % 8));
        break;
    case ICON_KIND_INDEX: data[i] = (uint8_t)value; break;
    case ICON_KIND_RGB:
        data[3 * i] = (uint8_t)(value >> 16);
        data[3 * i + 1] = (uint8_t)(value >> 8);
        data[3 * i + 2] = (uint8_t)value;
        break;
    default: break;
    }
}

uint32_t Icon::GetIconPoint(int x, int y) const
{
    if (!data || x < 0 || y < 0 || x >= width || y >= height) return 0;
    long i = (long)y * width + x;
    switch (kind) {
    case ICON_KIND_BITMAP: return (data[i / 8] >> (i % 8)) & 1;
    case ICON_KIND_INDEX: return data[i];
    case ICON_KIND_RGB: return (uint32_t)data[3 * i] << 16 | (uint32_t)data[3 * i + 1] << 8 | data[3 * i + 2];
    default: return 0;
    }
}

// The caller owns the result. It is null when memory runs out, when the new size is out of bounds
// or when this icon is empty, since its kind then has no data size.
Icon* Icon::scaled(int newWidth, int newHeight) const
{
    Icon* out = new ("Icon", "Icon", "scaled") Icon(kind, newWidth, newHeight);
    if (!out) return nullptr;
    if (!out->data) {
        delete out;
        return nullptr;
    }
    out->colorCount = colorCount;
    memcpy(out->palette, palette, sizeof palette);
    // Each target point takes the source point at the rounded-down proportional place: from width
    // 16 to 8, x = 3 reads column 6; to 32, x = 31 reads column 15. The result stays below the
    // source side because x is below the new one.
    for (int y = 0; y < newHeight; ++y)
        for (int x = 0; x < newWidth; ++x)
            out->SetIconPoint(x, y, GetIconPoint((int)((long)width * x / newWidth), (int)((long)height * y / newHeight)));
    return out;
}

int Icon::IconSaveIcon(const char* name)
{
    if (!name || !data) return 0;
    int type;
    long n = IconDataSize(kind, width, height);
    switch (kind) {
    case ICON_KIND_BITMAP: type = ICON_TYPE_BITMAP; break;
    case ICON_KIND_INDEX: type = ICON_TYPE_INDEX; break;
    case ICON_KIND_RGB: type = ICON_TYPE_RGB; break;
    default: return 0;
    }
    if (!n) return 0;
    IconLibrary* h = IconLibrary::IconLibWriteOpen(name, type);
    if (!h) return 0;
    uint8_t head[12];
    putInt(head, width);
    putInt(head + 4, height);
    int ok = IconLibrary::IconLibWriteWrite(h, head, 8) == 8;
    // The head buffer is used again for the colour count, which is possible because the two sizes
    // are already written. Count and palette go between sizes and pixels, where loadIconIndex
    // looks for them.
    if (ok && kind == ICON_KIND_INDEX) {
        putInt(head, colorCount);
        uint8_t rgb[PALETTE_BYTES];
        for (int i = 0; i < 256; ++i) {
            rgb[3 * i] = (uint8_t)(palette[i] >> 16);
            rgb[3 * i + 1] = (uint8_t)(palette[i] >> 8);
            rgb[3 * i + 2] = (uint8_t)palette[i];
        }
        ok = IconLibrary::IconLibWriteWrite(h, head, 4) == 4
          && IconLibrary::IconLibWriteWrite(h, rgb, PALETTE_BYTES) == PALETTE_BYTES;
    }
    ok = ok && IconLibrary::IconLibWriteWrite(h, data, (int)n) == (int)n;
    if (!ok) {
        // An unfinished record stays invisible behind the old terminator.
        delete h;
        return 0;
    }
    // The close makes the record visible and frees the handle, whether it succeeds or not.
    return IconLibrary::IconLibWriteClose(h);
}

// Built on the first call and shared by later ones, so callers must neither delete nor change it.
Icon* Icon::IconLoadDefaultIcon()
{
    static uint8_t bits[32];
    static Icon question;
    if (!question.data) {
        for (int y = 0; y < 16; ++y)
            for (const char* c = QUESTION_MARK[y]; *c; ++c) {
                // A column is one hexadecimal digit, so 'a' is column 10. The first digit of row
                // 3, "45a", gives i = 3 * 16 + 4 = 52, which is bit 4 of byte 6.
                int x = *c <= '9' ? *c - '0' : *c - 'a' + 10;
                int i = y * 16 + x;
                bits[i / 8] |= (uint8_t)(1 << (i % 8));
            }
        question.width = question.height = 16;
        question.kind = ICON_KIND_BITMAP;
        question.colorCount = 2;
        question.palette[0] = WHITE;
        // The pixels are a static array, so the icon's destructor at program end must not delete
        // them.
        question.notOwned = 1;
        question.data = bits;
    }
    return &question;
}
