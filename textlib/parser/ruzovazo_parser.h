// The markup parser, generator step 2 (__ruzovazo_gen_2_parser): one run's
// state and the routines that every part of the parser uses to write glyph
// and control entries. A run reads the element's string from the string
// buffer one code point at a time; command tags become control entries
// (formatting) or nothing, every other character one glyph grid entry.
//
// The state lives for one run. It holds grid and buffer handles, never
// pointers into them: game code runs inside a parse (the preprocessor, a
// font's texel fill, later the macros and events) and may free or resize
// anything it likes. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "textlib/layout/ruzovazo_generator.h"
#include "textlib/parser/ruzovazo_glyph_data.h"

namespace textlib {

// Code points the parser reacts to.
inline constexpr int64_t kCodeLineFeed = 10;
inline constexpr int64_t kCodeTab = 9;
inline constexpr int64_t kCodeSpace = 32;
inline constexpr int64_t kCodeNoBreakSpace = 160;
inline constexpr int64_t kCodeZeroWidthSpace = 8203;
inline constexpr int64_t kCodeQuestionMark = 63;
inline constexpr int64_t kCodeOpenBracket = 91;
inline constexpr int64_t kCodeCloseBracket = 93;
inline constexpr int64_t kCodeComma = 44;

// The direction of a whole text: left to right, or right to left.
inline constexpr double kOverallLtr = 4;
inline constexpr double kOverallRtl = 6;

// How many words the command-tag table holds, and its highest id.
inline constexpr int32_t kCommandTagWords = 56;
inline constexpr int32_t kCommandTagMaxId = 43;

// The maps of the library's Unicode tables that script shaping reads,
// taken once per parse.
struct ScriptShapingMaps {
    vnl::Value arabicIsolated, arabicInitial, arabicMedial, arabicFinal;
    vnl::Value arabicJoinPrev, arabicJoinNext;
    vnl::Value thaiBase, thaiDescender, thaiAscender, thaiTop, thaiLower, thaiUpper;
};

class ParserRun {
public:
    // Takes the parser's statics (the tables and the two scratch buffers)
    // for the run whose model is frame.self.
    ParserRun(vnl::Frame& frame, const vnl::Value& statics);

    // Set-up, main loop and end of the parse. False when the parse stopped
    // early (a starting font without a space).
    bool Parse();

    // The font switch: makes fontName the current font, with its tables and
    // offsets, and appends its control entry. False (after the library's
    // fatal error) when the font has no space glyph.
    bool SwitchFont();
    // Writes glyphWrite from the current font: the "?" fallback, the region
    // copy of the font's 15 properties, kerning on the entry before and the
    // alignment offsets. Nothing at all when the font lacks "?" too.
    void WriteGlyph();
    // A line-break entry in the current font's line height.
    void WriteLineBreak();
    // Applies the scale in force to the entries since the last close (and
    // to the column to be written next), and starts a new run.
    void CloseScaleRun();
    // Appends a control entry of the type with its data.
    void AppendControl(ControlType type, const vnl::Value& data);
    // The end of the parse: closes the scale run and the open offset
    // regions, settles the model's direction flag and vertical alignment,
    // writes the terminating entry and publishes the counts.
    void EndParse();
    // Moves the entries from start to the last one written by dx and dy.
    // An offset opened after the last entry encloses nothing and moves
    // nothing.
    void ApplyOffset(const vnl::Value& start, const vnl::Value& dx, const vnl::Value& dy);

    // The state of the run, by the names the parser's parts share.
    int32_t glyphCount = 0;
    int32_t controlCount = 0;
    int64_t glyphOrd = 0;
    int64_t glyphWrite = 0;
    int64_t glyphPrev = 0;
    int64_t glyphPrevPrev = 0;
    bool glyphPrevArabicJoinNext = false;

    vnl::Value fontName;
    vnl::Value fontData;
    vnl::Value fontGlyphDataGrid;
    vnl::Value fontGlyphsMap;
    vnl::Value fontKerningMap;
    vnl::Value fontHalignOffsetArray;
    vnl::Value fontValignOffsetArray;
    double fontSpaceWidth = 0;
    double fontLineHeight = 0;
    double halignOffset = 0;
    double valignOffset = 0;

    int64_t stateColour = 0;
    vnl::Value stateHalign;
    vnl::Value stateScale;
    int32_t stateScaleStart = 0;
    int64_t stateEffectFlags = 0;

    vnl::Value newHalign;
    vnl::Value newValign;
    bool inTag = false;      // a tag is being read (its start is tagStart)
    int32_t tagStart = 0;    // buffer offset just after the tag's "["
    int32_t tagNesting = 0;
    int32_t stringEnd = 0;   // bytes of the buffer in use, the zero bytes after the text included
    int32_t textBytes = 0;   // stringEnd as the parse began, before any macro
    double macroBytesCharged = 0;  // bytes macro expansions have copied so far
    double producedCharged = 0;    // what tags have added so far: macro bytes, no-break spaces
    int32_t tagParameterCount = 0;
    vnl::Value tagParameters;
    vnl::Value tagCommandName;
    bool skipNextBracket = false;
    // Pushed by the offset tag in threes: start entry, x offset, y offset.
    std::vector<vnl::Value> offsetStack;

    vnl::Frame& f;
    vnl::Value model;
    vnl::Value statics;
    vnl::Value element;
    vnl::Value generatorState;
    vnl::Value stringBuffer;
    vnl::Value glyphGridValue;
    vnl::Value controlGridValue;
    int32_t glyphGrid = -1;
    int32_t controlGrid = -1;
    bool ignoreCommandTags = false;
    vnl::Value startingValign;

private:
    bool SetUp();
    void MainLoop();

    // Set-up pieces.
    vnl::Value Preprocess(const vnl::Value& text);
    void FillStringBuffer(const vnl::Value& text);
    void ScanOverallDirection(const vnl::Value& text);
    void SizeGrids(const vnl::Value& text);

    // Main loop pieces.
    int64_t ReadCodePoint();
    int64_t PeekCodePoint();
    int32_t BufferTell();
    void ReadTagCharacter();
    void CloseTag();
    void RunCommand(double id);
    void RunOtherTag();
    // Command handlers and the steps of the lookup order for other words.
    void FullReset();
    void StyleSwitch(const char* member, const char* unsetText, const char* missingText);
    void StartCycle();
    void StopCycle();
    void SpecialEntry(int64_t code, double bidi, double x, double y, double width, double height,
                      double separation);
    void InlineSurface();
    void InlineTexture();
    void PushOffset();
    void PopOffset();
    void AppendColour();
    void AppendEffectFlags();
    void AppendEvent(const vnl::Value& name, const vnl::Value& data);
    double ParameterReal(int32_t index);
    vnl::Value StartingFont();
    bool TryEffect();
    bool TryColourName();
    bool TryTypistEvent();
    bool TryMacro();
    // Charges what a tag adds to the text beyond its own bytes (a macro's
    // result, no-break spaces) to the parse's one budget, proportional to the
    // text; false, after the library's error naming what, once it is spent.
    bool ChargeProduced(double amount, const char* what);
    bool TryFontName();
    bool TrySprite();
    bool TrySound();
    bool TryColourLiteral();
    void PostTag();
    void OrdinaryCharacter();
    void WriteWhitespace(int64_t code, double bidi, double width);
    // A Devanagari code point as a raw entry for the conversion step.
    void WriteDevanagari();
    // The script branches of an ordinary character (glyphWrite in their
    // block): Arabic contextual forms with the lam-alef ligatures, Thai
    // marks moved to their positional variants, Hebrew as it is. Each raises
    // its script flag on the model; every entry goes through WriteGlyph.
    void WriteArabic();
    void WriteThai();
    void WriteHebrew();
    void TakeScriptShapingMaps();
    // The code point whose bytes start at offset; the position stays.
    int64_t PeekCodePointAt(int32_t offset);
    // Moves the string buffer's position on by bytes.
    void SkipBytes(int32_t bytes);

    // Makes room for a write at column x of the glyph or control grid.
    void EnsureGlyphColumn(int32_t x);
    void EnsureControlColumn(int32_t x);
    // Puts the fields the writer did not set to their neutral values, so
    // that nothing of an earlier text stays in the entry.
    void ClearUnwrittenFields(int32_t x);

    int32_t glyphGridWidth_ = 0;
    int32_t controlGridWidth_ = 0;
    ScriptShapingMaps shaping_;
};

}  // namespace textlib
