// Reading the assets folder: palette.txt, the index tables, the text table
// and game.json.
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include "game/game_assets.h"

namespace game {

namespace {

using vnl::AssetKind;

// Collects one source's problems and remembers whether there were any. The file name is held by
// reference, so the string must outlive the collector; each reader passes its own parameter.
struct Problems {
    const std::string& file;
    std::vector<std::string>* errors;
    bool ok = true;

    // Clears ok even when errors is null, so a caller that wants no messages still learns of the
    // failure. A line of 0 stands for the whole file: "game.json: text" as against "palette.txt:7:
    // text".
    void Add(int32_t line, const std::string& text) {
        ok = false;
        if (errors)
            errors->push_back(file + (line > 0 ? ":" + std::to_string(line) : "") + ": " + text);
    }
};

// The words of each line that is not blank or a comment ("#" first).
template <typename Each>
void ForEachLine(const std::string& text, Each each) {
    // Numbers start at 1 and count the skipped lines too, so they match what an editor shows.
    std::istringstream in(text);
    std::string line;
    for (int32_t number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> list;
        for (std::string word; words >> word;) list.push_back(word);
        // Only a "#" that begins the first word makes a comment, so the "#rrggbb" of a palette
        // line is kept as a word.
        if (list.empty() || list[0][0] == '#') continue;
        each(number, list);
    }
}

// Letters, digits and underscores with no digit in front; empty text is refused. The casts are
// needed because the ctype functions are undefined for a negative char, which bytes outside ASCII
// can be.
bool IsName(const std::string& text) {
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
}

// A whole decimal number in [lo, hi].
bool Whole(const std::string& text, int64_t lo, int64_t hi, int64_t* out) {
    // At most nine digits keep the value under 1,000,000,000, so callers can narrow it to int32_t.
    // Signs, blanks and empty text fail, and out is written only on success.
    if (text.empty() || text.size() > 9) return false;
    int64_t n = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        n = n * 10 + (c - '0');
    }
    if (n < lo || n > hi) return false;
    *out = n;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The flags a kind's table may give, by name; a flag with a value is
// "name=value".
bool FlagAllowed(AssetKind kind, const std::string& flag) {
    const size_t eq = flag.find('=');
    const std::string name = flag.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : flag.substr(eq + 1);
    // Tells "bold" from "bold=": both have an empty value, but only the first is a bare flag.
    const bool bare = eq == std::string::npos;
    int64_t n = 0;
    switch (kind) {
        case AssetKind::Sprite:
            if (name == "nine-slice") {
                std::istringstream parts(value);
                std::string part;
                int32_t count = 0;
                // Needs four numbers, as in "nine-slice=8:8:8:8". An empty part between colons
                // fails in Whole, and the flag without a value yields no parts, so its count of 0
                // is refused.
                while (std::getline(parts, part, ':')) {
                    if (!Whole(part, 0, 4096, &n)) return false;
                    ++count;
                }
                return count == 4;
            }
            return bare &&
                   (name == "own" || name == "own-pot" || name == "mask-only" || name == "precise");
        case AssetKind::Sound:
            return bare && (name == "sfx" || name == "music");
        case AssetKind::Font:
            // Whole refuses empty text, so "size" without a value is not accepted.
            if (name == "size") return Whole(value, 1, 512, &n);
            if (name == "ranges") return value == "full" || value == "ascii";
            return bare && (name == "bold" || name == "mono");
        case AssetKind::ParticleSystem:
            return bare && (name == "stream" || name == "burst");
        // The remaining kinds take no flags, so their rows must have "-" in the last column.
        default:
            return false;
    }
}

// Flags exactly one of which a row of the kind must give.
std::vector<std::string> OneOf(AssetKind kind) {
    // Each name here must also pass FlagAllowed, or no row could satisfy both checks. The message
    // in ReadIndexTable prints the first two choices, so a list that is not empty needs at least
    // two.
    if (kind == AssetKind::Sound) return {"sfx", "music"};
    if (kind == AssetKind::ParticleSystem) return {"stream", "burst"};
    return {};
}

}  // namespace

bool ReadTextFile(const std::string& path, std::string* out) {
    // Binary mode keeps the bytes as they are, carriage returns included, which the line readers
    // strip themselves. An empty file succeeds with empty text; a file that cannot be opened
    // leaves out unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    *out = text.str();
    return true;
}

bool EndsWith(const std::string& text, std::string_view suffix) {
    // The size test has to come first: with a text shorter than the suffix the unsigned
    // subtraction would wrap and compare would throw.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Indexed by the value of the kind, so the names must stay in the order of AssetKind. The
// assertion catches a missing name, not two that are swapped.
const char* TableFile(vnl::AssetKind kind) {
    static const char* const kFiles[] = {
        "index/sprites.txt", "index/sounds.txt",   "index/shaders.txt",
        "index/fonts.txt",   "index/tilesets.txt", "index/particles.txt",
        "index/curves.txt",  "index/objects.txt",  "index/rooms.txt"};
    static_assert(std::size(kFiles) == size_t(vnl::kAssetKindCount));
    return kFiles[size_t(kind)];
}

bool ReadPalette(const std::string& text, const std::string& file, std::vector<PaletteColour>* out,
                 std::vector<std::string>* errors) {
    Problems problems{file, errors};
    std::set<std::string> names;
    // A return inside the callback drops only the current line, so later lines are still read and
    // their problems reported too.
    ForEachLine(text, [&](int32_t line, const std::vector<std::string>& words) {
        // Seven characters are "#rrggbb" and nine are "#rrggbbaa". Words come from splitting at
        // blanks and are never empty, so looking at their first character needs no check.
        if (words.size() != 2 || !IsName(words[0]) || words[1][0] != '#' ||
            (words[1].size() != 7 && words[1].size() != 9)) {
            problems.Add(line, "a colour is \"<name> #rrggbb\" or \"<name> #rrggbbaa\"");
            return;
        }
        // Alpha starts at 255, so a colour written without it is opaque.
        uint8_t channels[4] = {0, 0, 0, 255};
        // Each pass reads the two digits after the "#" for one channel. Length 7 gives passes 0 to
        // 2, and length 9 a fourth that replaces the alpha.
        for (size_t c = 0; c * 2 + 1 < words[1].size(); ++c) {
            const int hi = HexDigit(words[1][c * 2 + 1]);
            const int lo = HexDigit(words[1][c * 2 + 2]);
            if (hi < 0 || lo < 0) {
                problems.Add(line, "\"" + words[1] + "\" is not a hexadecimal colour");
                return;
            }
            // For "#ff8000" this gives 15 x 16 + 15 = 255, then 8 x 16 + 0 = 128, then 0.
            channels[c] = uint8_t(hi * 16 + lo);
        }
        // Tested after the digits, so a line with a bad colour does not claim its name.
        if (!names.insert(words[0]).second) {
            problems.Add(line, "the colour \"" + words[0] + "\" is named twice");
            return;
        }
        // Good lines are added even when others fail, so out can be partly filled when the result
        // is false.
        out->push_back(PaletteColour{words[0], channels[0], channels[1], channels[2], channels[3]});
    });
    return problems.ok;
}

bool ReadIndexTable(const std::string& text, const std::string& file, vnl::AssetKind kind,
                    std::vector<TableRow>* out, std::vector<std::string>* errors) {
    Problems problems{file, errors};
    std::set<std::string> names;
    // One below the lowest index, so that a first row of 0 counts as rising.
    int32_t previous = -1;
    // Object indices stay below the first instance id.
    const int64_t highest = kind == AssetKind::Object ? 99999 : 65535;
    ForEachLine(text, [&](int32_t line, const std::vector<std::string>& words) {
        if (words.size() != 4) {
            problems.Add(line, "a row is \"<index> <name> <source file or -> <flags or ->\"");
            return;
        }
        int64_t index = 0;
        if (!Whole(words[0], 0, highest, &index)) {
            problems.Add(
                line, "\"" + words[0] + "\" is not an index from 0 to " + std::to_string(highest));
            return;
        }
        // Strictly rising, which also rules out a repeated index. Gaps are allowed: 0, 1, 5 is a
        // valid run.
        if (int32_t(index) <= previous) {
            problems.Add(line, "index " + words[0] + " does not follow " +
                                   std::to_string(previous) + ": indices rise through the table");
            return;
        }
        // Moved on before the other checks, so a row refused for its name or flags still counts in
        // the order and the next row is compared with it.
        previous = int32_t(index);
        if (!IsName(words[1])) {
            problems.Add(line, "\"" + words[1] + "\" is not a name (letters, digits and _)");
            return;
        }
        // The set lives for one call, so names are unique within a table; the same name in two
        // tables is not noticed here.
        if (!names.insert(words[1]).second) {
            problems.Add(line, "the name \"" + words[1] + "\" is given twice");
            return;
        }
        TableRow row;
        row.index = int32_t(index);
        row.name = words[1];
        row.line = line;
        if (words[2] != "-") {
            // Sources are joined to the folder's path, so an absolute path is refused, and so is
            // \"..\" anywhere in the word, even inside a file name.
            if (words[2][0] == '/' || words[2].find("..") != std::string::npos) {
                problems.Add(line, "the source \"" + words[2] + "\" must not leave its folder");
                return;
            }
            row.source = words[2];
        }
        if (words[3] != "-") {
            std::istringstream flags(words[3]);
            // An empty flag between two commas reaches FlagAllowed and is refused there, since no
            // kind has a flag without a name.
            for (std::string flag; std::getline(flags, flag, ',');) {
                if (!FlagAllowed(kind, flag)) {
                    problems.Add(line, "\"" + flag + "\" is not a flag of a " +
                                           databuild::AssetKindName(kind));
                    return;
                }
                row.flags.push_back(flag);
            }
        }
        const std::vector<std::string> choices = OneOf(kind);
        if (!choices.empty()) {
            // Counts every match, so "sfx,sfx" makes 2 and is refused just as "sfx,music" is. A
            // sound or particle row with "-" makes 0, so those kinds cannot leave the column out.
            int32_t given = 0;
            for (const std::string& flag : row.flags) {
                for (const std::string& choice : choices) given += flag == choice ? 1 : 0;
            }
            if (given != 1) {
                problems.Add(line, "a " + std::string(databuild::AssetKindName(kind)) +
                                       " is flagged " + choices[0] + " or " + choices[1]);
                return;
            }
        }
        out->push_back(std::move(row));
    });
    return problems.ok;
}

bool FitsLimit(const TextLimit& limit, double pixels) {
    // At a limit of 90 pixels, a measure of exactly 90 fits "<=" but not "<", while 89.5 fits
    // both.
    return limit.below ? pixels < limit.pixels : pixels <= limit.pixels;
}

// Writes a limit back in the form ReadLayoutWord accepts, such as "height<90". The words are
// indexed by the value of Measure and must keep its order.
std::string LimitText(const TextLimit& limit) {
    static const char* const kMeasures[] = {"width", "height", "word"};
    return std::string(kMeasures[size_t(limit.measure)]) + (limit.below ? "<" : "<=") +
           std::to_string(limit.pixels);
}

namespace {

// A layout word after a text: "room" or a limit such as "height<90".
bool ReadLayoutWord(const std::string& word, TextLayout* layout) {
    if (word == "room") {
        layout->room = true;
        return true;
    }
    static const struct {
        const char* name;
        TextLimit::Measure measure;
    } kMeasures[] = {{"width", TextLimit::Measure::Width},
                     {"height", TextLimit::Measure::Height},
                     {"word", TextLimit::Measure::Word}};
    for (const auto& m : kMeasures) {
        const std::string name = m.name;
        // The name must be followed directly by "<"; the length test comes before the character is
        // looked at.
        if (word.compare(0, name.size(), name) != 0 || word.size() <= name.size() || word[name.size()] != '<')
            continue;
        TextLimit limit;
        limit.measure = m.measure;
        // For "height<90", at is 7 and points to "9", so below stays true. For "word<=460", at is
        // 5 and points to "=", so below is false and the number starts at 6.
        size_t at = name.size() + 1;
        limit.below = at >= word.size() || word[at] != '=';
        if (!limit.below) ++at;
        int64_t pixels = 0;
        // at is never beyond the end of the word, so substr cannot throw; "width<" leaves empty
        // text, which Whole refuses.
        if (!Whole(word.substr(at), 1, 99999, &pixels)) return false;
        limit.pixels = int32_t(pixels);
        layout->limits.push_back(limit);
        return true;
    }
    return false;
}

}  // namespace

bool ReadTextTable(const std::string& text, const std::string& file,
                   std::vector<databuild::CheckedText>* out, std::vector<std::string>* errors,
                   std::vector<TextLayout>* layouts) {
    Problems problems{file, errors};
    std::istringstream in(text);
    std::string line, group;
    // Lines are walked here and not through ForEachLine, because splitting at blanks would lose
    // the spacing inside a quoted text.
    for (int32_t number = 1; std::getline(in, line); ++number) {
        // A carriage return left in place would make a blank line look filled and would count as
        // text after the closing bracket of a group line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        if (line[start] == '[') {
            const size_t close = line.find(']', start);
            // Without a closing bracket the name is empty and IsName fails first, so the search
            // from close + 1 is not reached with npos.
            const std::string name =
                close == std::string::npos ? std::string() : line.substr(start + 1, close - start - 1);
            if (!IsName(name) || line.find_first_not_of(" \t", close + 1) != std::string::npos) {
                problems.Add(number, "a group line is a name in square brackets");
            } else {
                // Holds for the text lines that follow until the next valid group line; those
                // before the first have an empty group. A faulty group line leaves the previous
                // one in force.
                group = name;
            }
            continue;
        }
        const size_t quote = line.find('"', start);
        databuild::CheckedText row;
        row.where = file + ":" + std::to_string(number);
        // Only what stands before the opening quote. Without a quote the length is npos, so the
        // rest of the line is taken and the missing quote is reported below.
        std::istringstream names(line.substr(start, quote == std::string::npos ? quote : quote - start));
        std::string list, extra;
        names >> list >> extra;
        std::istringstream parts(list);
        for (std::string name; std::getline(parts, name, ',');) row.fonts.push_back(name);
        // The fonts must be one word: in "a, b" the "b" lands in extra and is refused. The last
        // comma is tested separately because getline yields no empty part after it; an empty part
        // in the middle fails IsName.
        bool namesOk = !list.empty() && extra.empty() && list.back() != ',';
        for (const std::string& name : row.fonts) namesOk = namesOk && IsName(name);
        if (!namesOk || quote == std::string::npos) {
            problems.Add(number, "a text line is the fonts' names apart by commas, then the text in double quotes");
            continue;
        }
        // The text, with \" a quote, \\ a backslash and \n a line break.
        size_t i = quote + 1;
        // The scan runs on after a bad escape to find the closing quote. When it finds one, i
        // rests on it, and the layout words are read from there.
        bool closed = false, escapesOk = true;
        for (; i < line.size(); ++i) {
            if (line[i] == '"') {
                closed = true;
                break;
            }
            if (line[i] != '\\') {
                row.text += line[i];
                continue;
            }
            // Steps over the escaped character as well, so an escaped quote does not end the text.
            // A backslash at the end of the line gives a null character and counts as a bad
            // escape.
            const char next = i + 1 < line.size() ? line[++i] : '\0';
            if (next == 'n') {
                row.text += '\n';
            } else if (next == '"' || next == '\\') {
                row.text += next;
            } else {
                escapesOk = false;
            }
        }
        // Reported before a missing end quote, so a line gets one message even when both are
        // wrong.
        if (!escapesOk) {
            problems.Add(number, "a backslash in a text is followed by n, \" or \\ only");
            continue;
        }
        if (!closed) {
            problems.Add(number, "the text must end in a double quote");
            continue;
        }
        TextLayout layout;
        layout.group = group;
        std::istringstream words(line.substr(i + 1));
        bool wordsOk = true;
        // Does not stop at the first bad word, so each one gets its own message, and the row is
        // dropped afterwards.
        for (std::string word; words >> word;) {
            if (!ReadLayoutWord(word, &layout)) {
                problems.Add(number, "after the text come only \"room\" and limits such as width<=460, "
                                     "height<90 or word<=460 (whole pixels from 1 to 99999); not " +
                                         word);
                wordsOk = false;
            }
        }
        if (!wordsOk) continue;
        // The two lists grow together, so a text and its layout share a position as long as the
        // caller passes both equally long.
        out->push_back(std::move(row));
        if (layouts) layouts->push_back(std::move(layout));
    }
    return problems.ok;
}

bool ReadWholeFile(const std::string& text, const std::string& file, const std::string& folder,
                   databuild::Description* out, std::vector<std::string>* errors) {
    Problems problems{file, errors};
    std::string error;
    // Parsed into a local, so out is replaced only by a description that also passes the checks
    // below.
    databuild::Description d;
    if (!databuild::DescriptionFromJson(text, &d, &error, folder)) {
        problems.Add(0, error);
        return false;
    }
    // Sections that game.json may not hold because they are compiled from other sources. Being
    // present is enough to be refused, even with an empty list.
    const struct {
        bool given;
        const char* what;
        const char* from;
    } kept[] = {
        {d.sprites.has_value(), "sprites", TableFile(AssetKind::Sprite)},
        {d.objects.has_value(), "objects", TableFile(AssetKind::Object)},
        {d.rooms.has_value(), "rooms", TableFile(AssetKind::Room)},
        {d.fonts.has_value(), "fonts", TableFile(AssetKind::Font)},
        {d.curves.has_value(), "curves", TableFile(AssetKind::Curve)},
        {d.scripts.has_value() || d.globalScripts.has_value() || d.gameEndCode.has_value() ||
             d.features.has_value(),
         "scripts or features", "the game's manifest"},
        {d.timelines.has_value(), "time lines", "their own table"},
    };
    for (const auto& item : kept) {
        if (item.given)
            problems.Add(
                0, std::string("must not list ") + item.what + ": they come from " + item.from);
    }
    if (problems.ok) *out = std::move(d);
    return problems.ok;
}

bool ReadAssetFolder(const std::string& folder, AssetFolder* out,
                     std::vector<std::string>* errors) {
    AssetFolder result;
    result.path = folder;
    bool ok = true;
    // A file that cannot be read clears ok but does not end the reading, so all the missing files
    // are named in one go.
    const auto read = [&](const std::string& name, std::string* text) {
        if (ReadTextFile(folder + "/" + name, text)) return true;
        if (errors) errors->push_back(name + ": cannot be read from " + folder);
        ok = false;
        return false;
    };
    std::string text;
    if (read("palette.txt", &text))
        ok = ReadPalette(text, "palette.txt", &result.palette, errors) && ok;
    // The number of the kind picks both the file and the slot in tables, the same slot
    // CompileSounds reads for sounds.
    for (int32_t k = 0; k < vnl::kAssetKindCount; ++k) {
        const AssetKind kind = AssetKind(k);
        if (read(TableFile(kind), &text)) {
            ok = ReadIndexTable(text, TableFile(kind), kind, &result.tables[size_t(k)], errors) &&
                 ok;
        }
    }
    if (read(kTextTableFile, &text))
        ok = ReadTextTable(text, kTextTableFile, &result.texts, errors, &result.textLayouts) && ok;
    if (read("game.json", &text))
        ok = ReadWholeFile(text, "game.json", folder, &result.whole, errors) && ok;
    // Handed over only when everything was read without a problem, so on failure out keeps what it
    // had.
    if (ok) *out = std::move(result);
    return ok;
}

}  // namespace game
