// Line splitting with wrapping: a scan that measures with the font's
// advances and kerning, then cuts at white space, or after the whole word
// when a word is wider than the line.
#include "runner/gfx/text/text_lines.h"

#include <string>

#include "runner/core/log.h"
#include "runner/gfx/text/font.h"
#include "runner/core/utf8.h"
#include "runner/vm/script_frame.h"

namespace {

constexpr uint32_t kCR = 13, kLF = 10;
constexpr int32_t kNoWrap = 10000000;

bool IsBreak(uint32_t c) { return c == kCR || c == kLF; }

std::string CallStackText() {
    std::string stack;
    for (const ScriptFrame* f = g_pScriptFrameHead; f; f = f->previous) {
        char text[SCRIPT_FRAME_TEXT_BYTES];
        ScriptFrame_Text(f, text);
        stack += text;
        stack += '\n';
    }
    return stack;
}

}  // namespace

// Zero counts as white space, so the scans in GR_Text_SplitLines stop at the terminator without a
// bounds check. The no-break characters 0xA0, 0x2007 and 0x202F are left out, so a line is not cut
// at them.
bool GR_Text_IsBreakSpace(uint32_t c) {
    if (c == 0 || (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0x1680 || c == 0x180E) return true;
    if ((c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200D)) return true;
    return c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

// The closing 0 is added even for an empty text, so out holds at least one element and callers can
// take size() - 1 as the length.
void GR_Text_Decode(const char* text, std::vector<uint32_t>* out) {
    out->clear();
    for (const char* p = text; *p;) out->push_back(UTF8_DecodeChar(&p));
    out->push_back(0);
}

// The lines point into list->codePoints, which is cut up in place by writing zeros and must not
// grow once the first line is recorded. A null text leaves the list as it was; an empty one gives
// no lines.
void GR_Text_SplitLines(const CFontVN& font, const char* text, int32_t wrapWidth, TextLineList* list) {
    if (!text) return;
    list->lines.clear();
    std::vector<uint32_t>& a = list->codePoints;
    GR_Text_Decode(text, &a);
    const size_t n = a.size() - 1;
    const bool wrap = wrapWidth >= 0;
    const int64_t width = wrap ? wrapWidth : kNoWrap;
    size_t s = 0, i = 0;
    uint32_t c = a[0];
    auto append = [&](size_t start) {
        TextLine line;
        line.text = a.data() + start;
        list->lines.push_back(line);
    };
    while (s < n) {
        int64_t sum = 0;
        if (!wrap) {
            while (i < n && !IsBreak(a[i])) c = a[++i];
        } else {
            uint32_t p = uint32_t(-1);
            while (i < n && sum < width && a[i] == ' ') {
                sum += font.PairAdvance(p, ' ');
                p = ' ';
                ++i;
            }
            // Kerning starts afresh after the leading blanks, which stay in the line and use up
            // its width.
            p = uint32_t(-1);
            while (i < n && sum < width && !IsBreak(a[i])) {
                sum += font.PairAdvance(p, a[i]);
                p = a[i];
                c = a[++i];
            }
        }
        // The second half of a CR LF or LF CR pair makes no line of its own.
        if ((c == kLF && a[i] == kCR) || (c == kCR && a[i] == kLF)) {
            ++s;
            ++i;
            continue;
        }
        if (!wrap) {
            c = a[i];
            a[i] = 0;
            append(s);
            s = i;
        } else {
            // The last character went past the width, so it is given back: with advances of 10 and
            // width 45 the scan stops at 5 characters (50) and returns to 4.
            if (sum > width) --i;
            if (IsBreak(a[i])) {
                c = a[i];
                a[i] = 0;
                append(s);
                s = i;
            } else if (i == s) {
                // Not even one character fits. Going on would never advance, so splitting ends
                // here and the lines already recorded stay.
                Core_DebugPrintf("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text, wrapWidth,
                                 CallStackText().c_str());
                return;
            } else {
                // The cut fell inside a word. With advances of 10 and width 50, "ab cdef" stops at
                // 'e', goes back to the blank at 2 and gives "ab"; the next line starts at 'c'.
                if (i < n && !GR_Text_IsBreakSpace(a[i])) {
                    size_t j = i - 1;
                    while (j > s && !GR_Text_IsBreakSpace(a[j])) --j;
                    if (j > s) {
                        i = j;
                    } else {
                        // No white space after the line's start, so the word stays whole and the
                        // line runs past the width.
                        i = i + 1;
                        while (!GR_Text_IsBreakSpace(a[i])) ++i;
                    }
                }
                size_t end = i;
                while (end > s && GR_Text_IsBreakSpace(a[end - 1])) --end;
                // Kept before the 0 overwrites it, so that the pair test can still recognise a CR
                // LF cut here.
                c = a[i];
                a[end] = 0;
                a[i] = 0;
                append(s);
                s = i;
            }
        }
        // Steps over the break or white space that ended the line; further blanks lead the next
        // one.
        ++s;
        ++i;
    }
}
