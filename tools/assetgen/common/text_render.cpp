/*
 * Renders one line of text with FreeType into a coverage mask, and adds such a mask to a picture
 * in a chosen colour. The font is opened for a single renderText call and released on every way
 * out of it. The string is walked twice, because the mask can only be allocated once the final pen
 * position is known.
 */
#include "common/text_render.h"

#include <algorithm>
#include <stdexcept>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "common/image.h"

namespace {

// Owns the FreeType handles. When the constructor throws, the destructor does not run, so the
// library is released by hand there.
struct FontFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    FontFace(const std::string& font, int pixelSize) {
        const std::string path = std::string(ASSETGEN_FONT_DIR) + "/" + font;
        if (FT_Init_FreeType(&library)) throw std::runtime_error("FreeType initialisation failed");
        // A width of 0 tells FreeType to use the same value as the height.
        if (FT_New_Face(library, path.c_str(), 0, &face) || FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize))) {
            FT_Done_FreeType(library);
            throw std::runtime_error(path + ": cannot load font");
        }
    }
    ~FontFace() {
        // The face goes first, since it belongs to the library.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;
};

}  // namespace

TextMask renderText(const std::string& font, int pixelSize, const std::string& text, int tracking) {
    FontFace face(font, pixelSize);
    // FreeType metrics are in 1/64 pixel, hence the shifts by 6. The descender is negative below
    // the baseline: -448 becomes 7 rows.
    const int ascender = int(face.face->size->metrics.ascender >> 6);
    const int descender = int(-face.face->size->metrics.descender >> 6);

    // First pass measures, second pass draws; both walk the same pen positions.
    int penEnd = 0;
    for (int pass = 0; pass < 2; ++pass) {
        TextMask mask;
        if (pass == 1) {
            mask.width = std::max(1, penEnd);
            mask.height = ascender + descender;
            mask.baseline = ascender;
            mask.coverage.assign(size_t(mask.width) * mask.height, 0.f);
        }
        int pen = 0;
        FT_UInt previous = 0;
        // Each byte is one character code; unsigned keeps codes above 127 from turning negative.
        for (const unsigned char c : text) {
            const FT_UInt glyph = FT_Get_Char_Index(face.face, c);
            if (previous && glyph && FT_HAS_KERNING(face.face)) {
                FT_Vector kerning;
                FT_Get_Kerning(face.face, previous, glyph, FT_KERNING_DEFAULT, &kerning);
                pen += int(kerning.x >> 6);
            }
            // A glyph that fails to load takes no space and leaves the kerning partner unchanged,
            // alike in both passes.
            if (FT_Load_Glyph(face.face, glyph, FT_LOAD_RENDER)) continue;
            const FT_GlyphSlot slot = face.face->glyph;
            if (pass == 1) {
                const FT_Bitmap& bitmap = slot->bitmap;
                for (unsigned row = 0; row < bitmap.rows; ++row)
                    for (unsigned col = 0; col < bitmap.width; ++col) {
                        const int x = pen + slot->bitmap_left + int(col);
                        // bitmap_top counts upwards from the baseline while rows count downwards:
                        // baseline 30 and top 22 start the glyph at row 8.
                        const int y = mask.baseline - slot->bitmap_top + int(row);
                        if (x < 0 || y < 0 || x >= mask.width || y >= mask.height) continue;
                        float& cell = mask.coverage[size_t(y) * mask.width + x];
                        // Neighbouring glyphs may overlap, so the sum is capped at full coverage.
                        // Rows are pitch bytes apart, which can exceed the width.
                        cell = std::min(1.f, cell + bitmap.buffer[row * bitmap.pitch + col] / 255.f);
                    }
            }
            pen += int(slot->advance.x >> 6) + tracking;
            previous = glyph;
        }
        if (pass == 1) return mask;
        // Drops the tracking after the last letter and leaves two spare columns: three advances of
        // 10 with tracking 4 give 42 - 4 + 2 = 40.
        penEnd = pen - tracking + 2;
    }
    return {};
}

// Centres the whole mask, not the baseline or the inked area. Parts outside the picture are
// skipped, and sums may exceed 1.
void addTextCentred(Image& image, const TextMask& mask, double cx, double cy, const Rgb& colour) {
    const int left = int(cx - mask.width * 0.5), top = int(cy - mask.height * 0.5);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            const int px = left + x, py = top + y;
            if (px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
            image.at(px, py) = image.at(px, py) + colour * mask.at(x, y);
        }
}
