// The markup parser's main loop: one pass over the string buffer, one code
// point at a time through the library's UTF-8 codec. Outside a tag a code
// point opens a tag or is an ordinary character; inside one it only counts
// brackets and separators until the closing bracket. A closed tag is split
// into its parameters in the buffer itself (separators and the closing
// bracket become zero bytes), its word is looked up in the command-tag
// table, and after its handler the alignment it asked for is applied.
#include <cstdint>
#include <string>

#include "runner/core/value_ops.h"
#include "textlib/parser/ruzovazo_parser.h"

VNL_VAR(_command_tag_lookup_accelerator_map);
VNL_VAR(__valign);
VNL_FUNC(array_push);
VNL_FUNC(buffer_peek);
VNL_FUNC(buffer_poke);
VNL_FUNC(buffer_read);
VNL_FUNC(buffer_seek);
VNL_FUNC(buffer_tell);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(string);

namespace ruzovazo_parser_tags {

constexpr int32_t kBufferStart = 0;
constexpr int32_t kBufferU8 = 1;
constexpr int32_t kBufferString = 11;

}  // namespace ruzovazo_parser_tags

namespace textlib {

int64_t ParserRun::ReadCodePoint() {
    const vnl::Value code = vnl::Call(f, vnl_self_vnl_Script___ruzovazo_buffer_read_unicode, stringBuffer);
    return RValue_ToInt64(code.Raw());
}

int64_t ParserRun::PeekCodePoint() {
    const vnl::Value code =
        vnl::Call(f, vnl_self_vnl_Script___ruzovazo_buffer_peek_unicode, stringBuffer, BufferTell());
    return RValue_ToInt64(code.Raw());
}

int32_t ParserRun::BufferTell() { return vnl::Call(f, vnl_fn_buffer_tell, stringBuffer).Int(); }

void ParserRun::MainLoop() {
    f.Line(13);
    for (;;) {
        glyphOrd = ReadCodePoint();
        if (glyphOrd == 0) {
            // The text ends at a zero lead byte; an overlong form of 0 (its
            // last byte a continuation byte) is a character like any other.
            const int32_t end = BufferTell();
            const vnl::Value last = vnl::Call(f, vnl_fn_buffer_peek, stringBuffer, end - 1,
                                              ruzovazo_parser_tags::kBufferU8);
            if (RValue_ToInt64(last.Raw()) == 0) return;
        }
        if (inTag) {
            ReadTagCharacter();
            continue;
        }
        if (glyphOrd == kCodeOpenBracket && !ignoreCommandTags) {
            if (!skipNextBracket && PeekCodePoint() == kCodeOpenBracket) {
                OrdinaryCharacter();
            } else if (skipNextBracket) {
                skipNextBracket = false;
            } else {
                inTag = true;
                tagStart = BufferTell();
                tagNesting = 1;
                tagParameterCount = 0;
                tagParameters = vnl::Array(f, {});
            }
            continue;
        }
        OrdinaryCharacter();
    }
}

void ParserRun::ReadTagCharacter() {
    switch (glyphOrd) {
        case kCodeCloseBracket:
            --tagNesting;
            if (tagNesting <= 0) CloseTag();
            return;
        case kCodeComma:
            if (tagNesting == 1) {
                ++tagParameterCount;
                vnl::Call(f, vnl_fn_buffer_poke, stringBuffer, BufferTell() - 1, ruzovazo_parser_tags::kBufferU8, 0);
            }
            return;
        case kCodeOpenBracket:
            ++tagNesting;
            return;
        default:
            return;
    }
}

void ParserRun::CloseTag() {
    ++tagParameterCount;
    vnl::Call(f, vnl_fn_buffer_poke, stringBuffer, BufferTell() - 1, ruzovazo_parser_tags::kBufferU8, 0);
    vnl::Call(f, vnl_fn_buffer_seek, stringBuffer, ruzovazo_parser_tags::kBufferStart, tagStart);
    for (int32_t i = 0; i < tagParameterCount; ++i) {
        vnl::Call(f, vnl_fn_array_push, tagParameters,
                  vnl::Call(f, vnl_fn_buffer_read, stringBuffer, ruzovazo_parser_tags::kBufferString));
    }
    inTag = false;
    tagCommandName = vnl::Index(tagParameters, 0);
    newHalign = vnl::Value();
    newValign = vnl::Value();

    const vnl::Value table = vnl::Member(statics, vnl_var__command_tag_lookup_accelerator_map);
    const vnl::Value id = vnl::Call(f, vnl_fn_ds_map_find_value, table, tagCommandName);
    if (!id.IsUndefined()) {
        RunCommand(id.Real());
    } else {
        RunOtherTag();
    }
    PostTag();
}

void ParserRun::PostTag() {
    if (!newHalign.IsUndefined() && !RValue_Equal(newHalign.Raw(), stateHalign.Raw())) {
        stateHalign = newHalign;
        newHalign = vnl::Value();
        halignOffset = vnl::Index(fontHalignOffsetArray, stateHalign.Int()).Real();
        AppendControl(CONTROL_HALIGN, stateHalign);
        if (glyphCount > 0) {
            if (glyphPrev != 0 && glyphPrev != kCodeLineFeed) {
                // Text in the new alignment starts on a line of its own.
                WriteLineBreak();
            } else {
                // The entry just written comes after the new control entry.
                const int32_t last = glyphCount - 1;
                SetGridCell(glyphGrid, last, GLYPH_ROW_CONTROL_COUNT,
                            GridCell(glyphGrid, last, GLYPH_ROW_CONTROL_COUNT).Real() + 1);
            }
        }
    }
    if (!newValign.IsUndefined()) {
        const vnl::Value modelValign = vnl::Member(model, vnl_var___valign);
        if (modelValign.IsUndefined()) {
            vnl::SetMember(model, vnl_var___valign, newValign);
        } else if (!RValue_Equal(modelValign.Raw(), newValign.Raw())) {
            Error(f, {"In-line vertical alignment cannot be set more than once"});
        }
        newValign = vnl::Value();
        valignOffset = vnl::Index(fontValignOffsetArray, vnl::Member(model, vnl_var___valign).Int()).Real();
    }
}

}  // namespace textlib
