// Windows bitmap import: each palette entry (or 24-bit colour) goes to the
// nearest fixed colour of the application palette, pure cyan to the
// background, and the picture is saved as an indexed icon.
#include "gui/motif/bmpinfo.h"
#include "gui/motif/icon.h"
#include "gui/motif/palette.h"

int IconNearestPaletteIndex(int red, int green, int blue)
{
    // Pure cyan stands for the background and is taken out before the search, which would
    // otherwise give it some ordinary colour.
    if (red == 0 && green == 255 && blue == 255) return 0;
    int best = PALETTE_FIRST;
    long bestDistance = -1;
    for (int i = PALETTE_FIRST; i < PALETTE_SIZE; ++i) {
        long dr = red - standard_colors[i][0], dg = green - standard_colors[i][1], db = blue - standard_colors[i][2];
        long d = dr * dr + dg * dg + db * db;
        // A negative bestDistance means that nothing has been compared yet. The strict comparison
        // keeps the lower index on a tie.
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

int Icon::AddBMPtoIcons(const char* bitmapFile, const char* name)
{
    BMPInfoType* bmp = new ("Icon::AddBMPtoIcons", "BMPInfoType", "bmp") BMPInfoType;
    if (!bmp) return 0;
    bmp->setFileName(bitmapFile);
    bmp->analyze();
    int ok = 0;
    // The icon is left null for a file without a usable size, and has no data when the picture
    // exceeds the icon bounds; both cases end in a return of 0.
    Icon* icon = bmp->width > 0 && bmp->height > 0
               ? new ("Icon::AddBMPtoIcons", "Icon", "icon") Icon(ICON_KIND_INDEX, bmp->width, bmp->height)
               : nullptr;
    if (icon && icon->data) {
        icon->colorCount = bmp->type == 1 ? bmp->paletteSize : PALETTE_SIZE;
        uint8_t map[256];
        for (int i = 0; i < 256; ++i) {
            const uint8_t* c = bmp->palette[i];
            if (bmp->type == 1) icon->palette[i] = (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | c[2];
            // Rows of a type 1 file hold one palette index per pixel, so the nearest colour is
            // searched once per entry here and merely looked up per pixel below.
            map[i] = (uint8_t)IconNearestPaletteIndex(c[0], c[1], c[2]);
        }
        if (bmp->type == 3)
            for (int i = 0; i < PALETTE_SIZE; ++i)
                icon->palette[i] = (uint32_t)standard_colors[i][0] << 16 | (uint32_t)standard_colors[i][1] << 8
                                 | standard_colors[i][2];
        ok = 1;
        for (int r = 0; ok && r < bmp->height; ++r) {
            if (bmp->readData() != 0) {
                ok = 0;
                break;
            }
            const uint8_t* row = bmp->rowBuffer;
            // Rows are stored from the bottom up, since icon data starts at the top: with height
            // 16 the first row read goes to y = 15.
            int y = bmp->height - 1 - r;
            for (int x = 0; x < bmp->width; ++x) {
                uint32_t v = bmp->type == 1 ? map[row[x]]
                                            : (uint32_t)IconNearestPaletteIndex(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
                icon->SetIconPoint(x, y, v);
            }
        }
        // Saving comes after the last row, so a file that breaks off half way never touches the
        // icon library.
        if (ok) ok = icon->IconSaveIcon(name);
    }
    delete icon;
    delete bmp;
    return ok;
}
