// Fonts from TrueType and OpenType files at run time: the FreeType library
// (made when the font table starts, released at shutdown), the spread of
// its distance-field renderer, the font-file search and the loading of a
// face's metrics and kerning. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CFontVN;
struct FT_FaceRec_;

// Makes the FreeType library when there is none and reads the renderer's
// default spread ("Error while initialising FreeType %d\n" on failure).
void Font_FreeTypeStart();
// Releases the library (every face must be gone).
void Font_FreeTypeStop();
// The spread fonts start with: FreeType's default, 8 unless it says other.
int32_t Font_DefaultSpread();
// Gives FreeType a font's spread when it differs from the one last given;
// logs and keeps the old one when FreeType refuses it.
void Font_GiveSpread(int32_t spread, const char* fontName);
void Font_ReleaseFace(FT_FaceRec_* face);
// The built-in variable font_texture_page_size: the side a font's cache
// texture starts from (1024 at start).
int32_t Font_TexturePageSize();
void Font_SetTexturePageSize(int32_t size);

// The path of a font file in the system font folders: the first file of
// that name in a sorted walk of each folder, else of the name with ".ttf"
// appended; "" when there is none.
std::string SystemFont_Find(const char* name);

// A font from a file (the save area, the bundle folder, then the system
// font folders); first and last clamped to 0..255. Not valid when the file
// is missing or FreeType refuses it (each with its message).
std::unique_ptr<CFontVN> Font_MakeFromFile(const char* name, float size, bool bold, bool italic, int32_t first,
                                           int32_t last);
