// Text item layout: the text is decoded once and its paragraphs are copied
// word by word into the list's array, so collapsing blanks and ending the
// pieces of cut words never move what is already laid out; every step is
// linear in the text.
#include "runner/gfx/text/text_layout.h"

#include <algorithm>
#include <limits>

#include "runner/core/value_convert.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/text_draw.h"
#include "runner/gfx/text/text_passes.h"
#include "runner/gfx/text_state.h"

namespace {

constexpr uint32_t kCR = 13, kLF = 10, kBlank = 32;
constexpr uint32_t kNone = uint32_t(-1);

struct Paragraph {
    size_t begin, end;
};

// The paragraphs of a decoded text, split at CR and LF (CR LF and LF CR are
// one break); each break becomes the paragraph's terminating 0. A trailing
// break adds no empty paragraph.
std::vector<Paragraph> SplitParagraphs(std::vector<uint32_t>& a) {
    const size_t n = a.size() - 1;
    std::vector<Paragraph> out;
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = a[i];
        if (c != kCR && c != kLF) continue;
        out.push_back({start, i});
        a[i] = 0;
        if (i + 1 < n && (a[i + 1] == kCR || a[i + 1] == kLF) && a[i + 1] != c) a[++i] = 0;
        start = i + 1;
    }
    if (start < n) out.push_back({start, n});
    return out;
}

// A double sum as a float; sums past the float range (huge spacings from a
// script) become infinite rather than an undefined conversion.
float Narrow(double v) {
    if (v > double(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
    if (v < -double(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::infinity();
    return float(v);
}

int32_t Count(size_t n) { return int32_t(std::min<size_t>(n, size_t(std::numeric_limits<int32_t>::max()))); }

// Builds the lines: code points go to the end of the list's array, and a
// line is recorded at the running y when it is closed.
class LineBuilder {
public:
    LineBuilder(const CFontVN& font, TextLineList* list, float charSpacing, float lineSpacing)
        : font_(font), list_(*list), charSpacing_(charSpacing), step_(double(font.lineHeight) + lineSpacing) {}

    size_t End() const { return list_.codePoints.size(); }
    void Append(const uint32_t* p, size_t count) { list_.codePoints.insert(list_.codePoints.end(), p, p + count); }
    void Blank() { list_.codePoints.push_back(kBlank); }
    void Skip(double by) { sum_ += by; }

    // Ends the line that starts at start: its 0 written, its record kept.
    void Close(size_t start, double width, int32_t words) {
        list_.codePoints.push_back(0);
        Record(start, width, words);
    }
    // Ends it with the width of its text.
    void CloseMeasured(size_t start, int32_t words) {
        list_.codePoints.push_back(0);
        Record(start, font_.RunWidth(list_.codePoints.data() + start, Count(End() - start), charSpacing_), words);
    }
    // Flags the last line as a paragraph's end and adds the paragraph spacing.
    void EndParagraph(size_t firstLine, float paragraphSpacing) {
        if (list_.lines.size() > firstLine) list_.lines.back().lastLine = true;
        sum_ += paragraphSpacing;
    }
    size_t Lines() const { return list_.lines.size(); }
    double Sum() const { return sum_; }
    double Widest() const { return widest_; }

    // Points every line at its text once the array no longer grows.
    void Finish() {
        for (size_t k = 0; k < starts_.size(); ++k) list_.lines[k].text = list_.codePoints.data() + starts_[k];
    }

private:
    void Record(size_t start, double width, int32_t words) {
        TextLine line;
        line.yOffset = Narrow(sum_);
        line.width = Narrow(width);
        line.wordCount = words;
        list_.lines.push_back(line);
        starts_.push_back(start);
        widest_ = std::max(widest_, width);
        sum_ += step_;
    }

    const CFontVN& font_;
    TextLineList& list_;
    float charSpacing_;
    double step_;
    double sum_ = 0.0, widest_ = 0.0;
    std::vector<size_t> starts_;
};

struct WrapParams {
    double frameWidth;
    int32_t wrapMode;
    float charSpacing;
};

// Lays one paragraph out word by word at the frame width.
void WrapParagraph(const CFontVN& font, const uint32_t* in, Paragraph p, const WrapParams& w, LineBuilder& b) {
    const double blank = double(font.CharAdvance(kBlank)) * font.scaleX;
    const double spacing = w.charSpacing;
    const double cutSpacing = Real_TruncateToInt32(double(w.charSpacing));
    size_t i = p.begin;
    while (i < p.end && in[i] == kBlank) ++i;
    size_t lineStart = b.End();
    double G = 0.0;
    int32_t n = 0;
    while (i < p.end) {
        size_t we = i;
        while (we < p.end && in[we] != kBlank) ++we;
        const double L = font.RunWidth(in + i, Count(we - i), w.charSpacing);
        if (L + G + (n > 0 ? blank : 0.0) <= w.frameWidth) {
            if (n > 0) b.Blank();
            b.Append(in + i, we - i);
            G += (n > 0 ? blank + spacing : 0.0) + L;
            ++n;
        } else if (L > w.frameWidth && w.wrapMode == 1) {
            if (n > 0) b.Close(lineStart, G, n);
            // Pieces that fit the frame, each at least one character; the
            // last one begins the next line.
            size_t k = i;
            for (;;) {
                const size_t pieceStart = k;
                double width = 0.0;
                uint32_t previous = kNone;
                while (k < we) {
                    const double advance = double(font.PairAdvance(previous, in[k])) * font.scaleX + cutSpacing;
                    if (k > pieceStart && width + advance > w.frameWidth) break;
                    width += advance;
                    previous = in[k++];
                }
                lineStart = b.End();
                b.Append(in + pieceStart, k - pieceStart);
                if (k == we) {
                    G = width;
                    n = 1;
                    break;
                }
                b.Close(lineStart, width, 1);
            }
        } else if (n > 0) {
            b.Close(lineStart, G, n);
            lineStart = b.End();
            b.Append(in + i, we - i);
            G = L;
            n = 1;
        } else {
            // Too wide and not cut: a line of its own.
            b.Append(in + i, we - i);
            b.Close(lineStart, L, 1);
            lineStart = b.End();
        }
        i = we;
        while (i < p.end && in[i] == kBlank) ++i;
    }
    if (n > 0) b.CloseMeasured(lineStart, n);
}

}  // namespace

void GR_Text_Layout(const char* text, TextLineList* list, int32_t frameWidth, int32_t frameHeight, int32_t align,
                    bool wrap, int32_t wrapMode, float charSpacing, float lineSpacing, float paragraphSpacing,
                    float* widest, float* height) {
    if (!text) return;
    list->lines.clear();
    list->codePoints.clear();
    *widest = 0.0f;
    *height = 0.0f;
    const CFontVN* font = GR_Text_SelectFont();
    if (!font) return;
    std::vector<uint32_t> in;
    GR_Text_Decode(text, &in);
    const std::vector<Paragraph> paragraphs = SplitParagraphs(in);
    if (paragraphs.empty()) return;
    // Cut words end each piece with a 0 of its own: room for twice the text.
    list->codePoints.reserve(wrap && wrapMode == 1 ? in.size() * 2 : in.size() + 1);

    LineBuilder b(*font, list, charSpacing, lineSpacing);
    const WrapParams params{double(frameWidth), wrapMode, charSpacing};
    for (const Paragraph& p : paragraphs) {
        const size_t firstLine = b.Lines();
        if (!wrap) {
            const size_t start = b.End();
            b.Append(in.data() + p.begin, p.end - p.begin);
            b.Close(start, font->LineWidth(in.data() + p.begin, charSpacing), 0);
            continue;
        }
        size_t i = p.begin;
        while (i < p.end && in[i] == kBlank) ++i;
        if (i == p.end) {
            b.Skip(double(font->lineHeight) + lineSpacing + paragraphSpacing);
            continue;
        }
        WrapParagraph(*font, in.data(), p, params, b);
        b.EndParagraph(firstLine, paragraphSpacing);
    }
    // Unwrapped, only the last paragraph's line ends one and the paragraph
    // spacing comes after it alone.
    if (!wrap) b.EndParagraph(0, paragraphSpacing);
    b.Finish();

    const double h = b.Sum() - lineSpacing - paragraphSpacing;
    const double most = b.Widest();
    std::vector<TextLine>& lines = list->lines;
    if (wrap) {
        const double free = double(frameHeight) - h;
        const int32_t vertical = align >> 8;
        const double down = vertical == 1 ? free / 2.0 : vertical == 2 ? free : 0.0;
        if (down != 0.0) {
            for (TextLine& line : lines) line.yOffset = Narrow(double(line.yOffset) + down);
        }
    }
    const int32_t horizontal = align & 0xFF;
    if (horizontal != TEXT_ALIGN_LEFT) {
        for (TextLine& line : lines) {
            const double space = (wrap ? double(frameWidth) : most) - double(line.width);
            if (horizontal == TEXT_ALIGN_RIGHT) line.xOffset = Narrow(space);
            if (horizontal == TEXT_ALIGN_CENTRE) line.xOffset = Narrow(space / 2.0);
            if (horizontal == TEXT_ALIGN_JUSTIFY && !line.lastLine && line.wordCount > 1) {
                line.extraPerBlank = Narrow(space / double(line.wordCount - 1));
            }
        }
    }
    *widest = Narrow(most);
    *height = Narrow(h);
}

void GR_Text_MeasureWrappedWithFont(const char* text, int32_t font, int32_t frameWidth, bool wrap, int32_t wrapMode,
                                    float charSpacing, float lineSpacing, float paragraphSpacing, float* width,
                                    float* height) {
    *width = 0.0f;
    *height = 0.0f;
    const int32_t previous = GR_Text_GetFont();
    GR_Text_SetFont(font);
    TextLineList list;
    GR_Text_Layout(text, &list, frameWidth, TEXT_FRAME_UNBOUNDED, TEXT_ALIGN_LEFT, wrap, wrapMode, charSpacing,
                   lineSpacing, paragraphSpacing, width, height);
    GR_Text_SetFont(previous);
}

void GR_Text_MeasureWithFont(const char* text, int32_t font, float charSpacing, float lineSpacing,
                             float paragraphSpacing, float* width, float* height) {
    GR_Text_MeasureWrappedWithFont(text, font, TEXT_FRAME_UNBOUNDED, false, 0, charSpacing, lineSpacing,
                                   paragraphSpacing, width, height);
}

void GR_Text_DrawLayout(float x, float y, const TextLineList& list, float charSpacing, const FontEffects* effects,
                        bool baseline) {
    const CFontVN* font = GR_Text_SelectFont();
    if (!font || list.lines.empty()) return;
    const uint32_t colour = Draw_GetColour();
    const float alpha = Draw_GetAlpha();
    TextPass_Run(*font, effects, [&](bool shadowPass) {
        const TextPassOffset o = TextPass_Offset(*font, shadowPass, effects);
        for (const TextLine& line : list.lines) {
            if (!line.text || !*line.text) continue;
            font->DrawRun(x + o.x + line.xOffset, y + o.y + line.yOffset, line.text, colour, alpha, charSpacing,
                          line.extraPerBlank, effects, baseline);
        }
    });
}
