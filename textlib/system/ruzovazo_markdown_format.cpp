// ruzovazo_markdown_format: a small markdown dialect (headers of three
// levels, bold and italic, quotes, bullet and numbered items, links with an
// optional image "!", backslash escapes) turned into plain text and the
// library's command tags, ready for `ruzovazo`.
//
// One left-to-right pass with one byte of look-ahead. Markers are dropped
// or replaced and tags emitted in front of the character being examined;
// the result is written once, as the scan goes, so the cost is linear in
// the text and its tags (editing the text in place would move the whole
// tail at every marker). A link's URL lies ahead of its text: once a link
// is found its URL bytes are marked to be stepped over when the scan
// reaches them; in the region tag it becomes, the bytes the tag syntax
// cannot carry are percent-encoded. The search for a link's end remembers
// where it stopped, so that a run of "[" without a link does not search the
// rest each time.
#include <cstdint>
#include <string>
#include <utility>

#include "runner/core/value_ops.h"
#include "textlib/textlib.h"

VNL_GLOBAL(ruzovazo_markdown_format);
VNL_VAR(_ruzovazo_state);
VNL_VAR(_buffer);
VNL_VAR(__state);
VNL_VAR(__buffer_a);
VNL_VAR(__markdown_styles_struct);
VNL_FUNC(buffer_read);
VNL_FUNC(buffer_seek);
VNL_FUNC(buffer_write);
VNL_FUNC(is_string);
VNL_FUNC(sprite_get_name);
VNL_FUNC(string);
VNL_FUNC(variable_struct_get);

namespace ruzovazo_markdown_format {

constexpr int32_t kBufferString = 11;
constexpr int32_t kSeekStart = 0;

// The style names, in the built-in table's order.
enum StyleName : int32_t {
    kNone = -1,
    kBody,
    kHeader1,
    kHeader2,
    kHeader3,
    kQuote,
    kBold,
    kItalic,
    kBoldItalic,
    kLink,
    kStyleCount,
};
constexpr const char* kStyleNames[kStyleCount] = {
    "body", "header1", "header2", "header3", "quote", "bold", "italic", "bold_italic", "link"};

// A style's properties as the formatter reads them (undefined when not set).
struct Style {
    vnl::Value font, scale, color, bold, italic, prefix, suffix;
};

// The built-in default of a style name.
Style DefaultStyle(StyleName name) {
    Style style;
    switch (name) {
        case kHeader1:
            style.bold = true;
            style.italic = true;
            style.scale = 1.6;
            break;
        case kHeader2:
            style.bold = true;
            style.scale = 1.4;
            break;
        case kHeader3:
            style.italic = true;
            style.scale = 1.2;
            break;
        case kQuote:
            style.color = 15198183.0;
            style.italic = true;
            style.scale = 0.9;
            style.prefix = "  ";
            break;
        case kBold:
            style.bold = true;
            break;
        case kItalic:
            style.italic = true;
            break;
        case kBoldItalic:
            style.bold = true;
            style.italic = true;
            break;
        case kLink:
            style.bold = true;
            style.color = 16752607.0;
            break;
        default:
            break;
    }
    return style;
}

// A style struct's properties, read through the runtime.
Style ReadStyle(vnl::Frame& f, const vnl::Value& object) {
    const auto get = [&](const char* property) {
        return vnl::Call(f, vnl_fn_variable_struct_get, object, property);
    };
    return Style{get("font"),   get("scale"),  get("color"), get("bold"),
                 get("italic"), get("prefix"), get("suffix")};
}

bool Differ(const vnl::Value& a, const vnl::Value& b) {
    return RValue_NotEqual(a.Raw(), b.Raw());
}
bool Flag(const vnl::Value& value) {
    return !value.IsUndefined() && value.Bool();
}
int32_t FontStyleCode(const Style& style) {
    return (Flag(style.italic) ? 1 : 0) + (Flag(style.bold) ? 2 : 0);
}

class Formatter {
public:
    Formatter(vnl::Frame& f, std::string text, const vnl::Value& stored)
        : f_(f), in_(std::move(text)) {
        for (int32_t s = 0; s < kStyleCount; ++s) {
            const vnl::Value member =
                vnl::Call(f, vnl_fn_variable_struct_get, stored, kStyleNames[s]);
            styles_[s] = member.IsUndefined() ? DefaultStyle(StyleName(s)) : ReadStyle(f, member);
        }
        const vnl::Value sprite = vnl::Call(f, vnl_fn_variable_struct_get, stored, "bullet_sprite");
        if (sprite.IsUndefined()) {
            bullet_ = "- [indent]";
        } else {
            const vnl::Value name = vnl::Call(f, vnl_fn_is_string, sprite).Bool()
                                        ? sprite
                                        : vnl::Call(f, vnl_fn_sprite_get_name, sprite);
            bullet_ = "[" + vnl::Call(f, vnl_fn_string, name).Text() + "] [indent]";
        }
        out_.reserve(in_.size() + in_.size() / 4);
    }

    std::string Run();

private:
    uint8_t Byte(size_t p) const { return p < in_.size() ? uint8_t(in_[p]) : 0; }
    // The position after p in the text as edited so far: a link's deleted
    // URL is stepped over.
    size_t Adv(size_t p) const { return p + 1 == skipStart_ ? skipEnd_ : p + 1; }
    static bool IsBlank(uint8_t c) { return c <= 32; }

    void SetPending(StyleName style) {
        pending_ = style;
        if (applied_ != pending_) changePending_ = true;
    }
    void Apply();
    // The line-start rules; false when none applies and the inline rules
    // take the character.
    bool LineStart(size_t& i);
    void Inline(size_t& i);
    // Bytes start to end of the input as a region tag's name.
    void AppendAddress(size_t start, size_t end);
    // The first "]" directly followed by "(" after `from`, or npos.
    size_t LinkEnd(size_t from);

    vnl::Frame& f_;
    std::string in_;
    std::string out_;
    std::string bullet_;
    Style styles_[kStyleCount];
    Style empty_;
    StyleName applied_ = kNone;
    StyleName pending_ = kBody;
    bool changePending_ = true;
    bool atLineStart_ = true;
    bool indentOpen_ = false;
    bool insideLink_ = false;
    uint8_t previous_ = 0;
    size_t skipStart_ = std::string::npos, skipEnd_ = std::string::npos;
    size_t noLinkFrom_ = std::string::npos;  // no "](" at or after this position
};

// The tags that leave the applied style for the pending one, emitted in
// front of the current character; the pending style becomes the applied.
void Formatter::Apply() {
    if (!changePending_) return;
    changePending_ = false;
    const Style& old = applied_ == kNone ? empty_ : styles_[applied_];
    const Style& now = styles_[pending_];
    const auto text = [&](const vnl::Value& value) {
        return vnl::Call(f_, vnl_fn_string, value).Text();
    };
    std::string tags;
    if (!old.suffix.IsUndefined()) tags += text(old.suffix);
    if (Differ(old.font, now.font))
        tags += now.font.IsUndefined() ? "[/font]" : "[" + text(now.font) + "]";
    const vnl::Value one = 1.0;
    const vnl::Value& oldScale = old.scale.IsUndefined() ? one : old.scale;
    const vnl::Value& newScale = now.scale.IsUndefined() ? one : now.scale;
    if (Differ(oldScale, newScale))
        tags += Differ(newScale, one) ? "[scale," + text(newScale) + "]" : std::string("[/scale]");
    if (Differ(old.color, now.color))
        tags += now.color.IsUndefined() ? "[/color]" : "[d#" + text(now.color) + "]";
    const int32_t oldCode = FontStyleCode(old), newCode = FontStyleCode(now);
    static const char* const kClose[4] = {"", "[/i]", "[/b]", "[/bi]"};
    static const char* const kOpen[4] = {"", "[i]", "[b]", "[bi]"};
    if (oldCode != newCode) tags += newCode == 0 ? kClose[oldCode] : kOpen[newCode];
    if (!now.prefix.IsUndefined()) tags += text(now.prefix);
    out_ += tags;
    applied_ = pending_;
}

size_t Formatter::LinkEnd(size_t from) {
    if (noLinkFrom_ != std::string::npos && from >= noLinkFrom_) return std::string::npos;
    for (size_t p = from; Byte(p) != 0; ++p) {
        if (Byte(p) == ']' && Byte(p + 1) == '(') return p;
    }
    noLinkFrom_ = from;
    return std::string::npos;
}

bool Formatter::LineStart(size_t& i) {
    const uint8_t c = Byte(i), next = Byte(Adv(i));
    // A block marker whose style differs from the applied one gets its tags
    // in front of it, at once.
    const auto block = [&](StyleName style) {
        pending_ = style;
        if (applied_ != style) {
            changePending_ = true;
            Apply();
        }
    };
    if (c == '>' && next == ' ') {
        block(kQuote);
        indentOpen_ = true;
        out_ += "[indent]";
        i = Adv(Adv(i));
        atLineStart_ = false;
        return true;
    }
    if (c == '#') {
        size_t p = i;
        int32_t run = 0;
        while (Byte(p) == '#') p = Adv(p), ++run;
        if (Byte(p) == ' ') {
            SetPending(run == 1 ? kHeader1 : run == 2 ? kHeader2 : kHeader3);
            i = Adv(p);
            atLineStart_ = false;
            return true;
        }
        return false;
    }
    if ((c == '-' || c == '*') && next == ' ') {
        block(kBody);
        indentOpen_ = true;
        out_ += bullet_;
        i = Adv(Adv(i));
        atLineStart_ = false;
        return true;
    }
    if (c >= '0' && c <= '9') {
        size_t p = i;
        while (Byte(p) >= '0' && Byte(p) <= '9') p = Adv(p);
        if (Byte(p) != '.' && Byte(p) != ')') return false;
        block(kBody);
        for (size_t q = i; q != p; q = Adv(q)) out_ += char(Byte(q));
        out_ += char(Byte(p));
        const size_t taken = Adv(p);
        if (Byte(taken) == 0) {
            i = taken;  // the text ends after the marker
            return true;
        }
        out_ += char(Byte(taken));
        out_ += "[indent]";
        indentOpen_ = true;
        previous_ = 32;
        atLineStart_ = false;
        i = Adv(taken);
        return true;
    }
    if (IsBlank(c)) {
        out_ += char(c);
        i = Adv(i);
        return true;
    }
    return false;
}

// A link's address becomes the region tag's name, but the tag cannot carry
// every byte: a "," would split the name into two parameters (and end the
// game with the region tag's error), a "]" would close the tag early and
// a "[" would swallow the link text into it, the rest of the address then
// drawn as text. Those three are written percent-encoded, as an address
// writes them anyway, so the name is still the same address.
void Formatter::AppendAddress(size_t start, size_t end) {
    for (size_t i = start; i < end; ++i) {
        const char c = in_[i];
        switch (c) {
            case ',':
                out_ += "%2C";
                break;
            case '[':
                out_ += "%5B";
                break;
            case ']':
                out_ += "%5D";
                break;
            default:
                out_ += c;
                break;
        }
    }
}

void Formatter::Inline(size_t& i) {
    const uint8_t c = Byte(i);
    const size_t after = Adv(i);
    const uint8_t next = Byte(after);
    static const StyleName kAfterBold[kStyleCount] = {
        kBold, kHeader1, kHeader2, kHeader3, kQuote, kBody, kBoldItalic, kItalic, kLink};
    static const StyleName kAfterItalic[kStyleCount] = {
        kItalic, kHeader1, kHeader2, kHeader3, kQuote, kBoldItalic, kBody, kBold, kLink};
    if (c == '*') {
        const bool bold = next == '*';
        SetPending((bold ? kAfterBold : kAfterItalic)[pending_]);
        i = bold ? Adv(after) : after;
        return;
    }
    if (c == '_' && (IsBlank(previous_) || IsBlank(next))) {
        SetPending(kAfterItalic[pending_]);
        i = after;
        return;
    }
    if (c == '!' && next == '[') {
        i = after;
        return;
    }
    if (c == '\\') {
        if (next == 0) {  // a backslash that ends the text stays
            out_ += '\\';
            i = after;
            return;
        }
        out_ += char(next);
        i = Adv(after);
        return;
    }
    if (insideLink_ && c == ']' && next == '(') {
        out_ += "[/region]";
        SetPending(kBody);
        insideLink_ = false;
        i = Adv(after);
        return;
    }
    if (!insideLink_ && c == '[') {
        const size_t end = LinkEnd(i + 1);
        if (end != std::string::npos) {
            const size_t urlStart = end + 2;
            size_t urlEnd = urlStart;
            while (Byte(urlEnd) != 0 && Byte(urlEnd) != ')') ++urlEnd;
            out_ += "[region,";
            AppendAddress(urlStart, urlEnd);
            out_ += ']';
            skipStart_ = urlStart;
            skipEnd_ = Byte(urlEnd) == ')' ? urlEnd + 1 : urlEnd;
            insideLink_ = true;
            SetPending(kLink);
            i = after;
            return;
        }
    }
    previous_ = c;
    if (!IsBlank(c)) Apply();
    out_ += char(c);
    i = after;
}

std::string Formatter::Run() {
    size_t i = 0;
    while (Byte(i) != 0) {
        const uint8_t c = Byte(i);
        if (c == 10 || c == 13) {
            atLineStart_ = true;
            if (indentOpen_) {
                indentOpen_ = false;
                out_ += "[/indent]";
            }
            if (!changePending_ && (applied_ == kQuote || applied_ == kHeader1 ||
                                    applied_ == kHeader2 || applied_ == kHeader3)) {
                pending_ = kBody;
                changePending_ = true;
            }
            out_ += char(c);
            i = Adv(i);
            continue;
        }
        if (atLineStart_ && LineStart(i)) continue;
        atLineStart_ = false;
        Inline(i);
    }
    return std::move(out_);
}

}  // namespace ruzovazo_markdown_format

// function ruzovazo_markdown_format(string): the markdown text as text and
// command tags. A value that is no string is taken in its text form, as the
// buffer's string writer gives it; the text ends at its first zero byte.
RValue* vnl_Script_ruzovazo_markdown_format(CInstance* self, CInstance* other, RValue* result,
                                            int32_t argc, RValue** argv) {
    using namespace ruzovazo_markdown_format;
    vnl::ScriptScope f("vnl_Script_ruzovazo_markdown_format", self, other, result, argc, argv);
    const LinkRecord& script = vnl_self_vnl_Script_ruzovazo_markdown_format;
    const vnl::Value state =
        textlib::SystemStatic(f, script, vnl_var__ruzovazo_state, vnl_var___state);
    const vnl::Value buffer = textlib::SystemStatic(f, script, vnl_var__buffer, vnl_var___buffer_a);
    f.Line(1);
    vnl::Call(f, vnl_fn_buffer_seek, buffer, kSeekStart, 0);
    vnl::Call(f, vnl_fn_buffer_write, buffer, kBufferString, f.Arg(0));
    vnl::Call(f, vnl_fn_buffer_seek, buffer, kSeekStart, 0);
    const std::string text = vnl::Call(f, vnl_fn_buffer_read, buffer, kBufferString).Text();
    f.Line(2);
    Formatter formatter(f, text, vnl::Member(state, vnl_var___markdown_styles_struct));
    return f.Return(vnl::Value(formatter.Run()));
}

RUZOVAZO_GLOBAL_BINDING(ruzovazo_markdown_format)
