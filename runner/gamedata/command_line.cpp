// Tokenizing and parsing the command line, and the argument list kept for the
// game.
#include "runner/gamedata/command_line.h"

#include <cstring>
#include <string>

#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/vm/console.h"

namespace {

// Cuts a command line into tokens, applies the options among them and keeps a copy of the tokens
// as the game's argument list. ParseCommandLine drives the work: CommandLine_NextToken leaves a
// token in g_token and appends it to the list, FindOption looks it up in kOptions, and the entry's
// function changes g_CommandLineOptions or calls a console or platform setter.
// CommandLine_JoinArguments goes the other way and builds one line from an argv that the tokenizer
// can split again. The token buffer and the list are plain shared state without a lock, and each
// new token overwrites the last.
char g_token[COMMAND_LINE_TOKEN_BYTES];
// Owned copies; the first g_argumentCount entries are in use, until CommandLine_ClearArguments
// frees them.
char* g_arguments[COMMAND_LINE_MAX_ARGUMENTS];
int32_t g_argumentCount = 0;

// Space and the control characters below it, such as tab and newline. The parameter is unsigned
// because UTF-8 bytes from 0x80 up could be negative as plain char and would then split words.
bool IsSeparator(unsigned char c) { return c <= 32; }

bool IsUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// A token cut inside a multi-byte character would hand the game broken
// UTF-8, so the cut moves back to the start of that character.
size_t WholeCharacterLength(const char* token, size_t length, unsigned char firstDropped) {
    // If the first byte left out starts a new character, the cut already falls between two
    // characters.
    if (!IsUtf8Continuation(firstDropped)) return length;
    size_t continuations = 0;
    // A UTF-8 character has at most three continuation bytes after its lead, so the search back
    // stops there.
    while (continuations < 3 && continuations < length &&
           IsUtf8Continuation(static_cast<unsigned char>(token[length - 1 - continuations]))) {
        ++continuations;
    }
    // Only continuation bytes and no lead: there is no character start to go back to, and reading
    // one would step before the buffer.
    if (continuations == length) return length;
    unsigned char lead = static_cast<unsigned char>(token[length - 1 - continuations]);
    // Drops the lead along with its continuations. For E2 82 AC cut before AC, one continuation
    // (82) is counted, E2 is the lead, and a length of 10 becomes 8. Anything else in the lead's
    // place means malformed text, which is left as it is.
    return lead >= 0xC0 ? length - 1 - continuations : length;
}

void AppendArgument(const char* token) {
    // Tokens past the limit are missing from the list, but ParseCommandLine still sees them in
    // g_token and applies them as options.
    if (g_argumentCount >= COMMAND_LINE_MAX_ARGUMENTS) return;
    g_arguments[g_argumentCount++] = MemoryManager_StrDup(token, __FILE__, __LINE__);
}

// atoi without its undefined overflow: out-of-range numbers saturate.
int32_t ReadInteger(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int64_t value = 0;
    // Stops at the first character that is not a digit, so "12ab" gives 12 and "abc" or an empty
    // text gives 0.
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Held at 2147483648 after each digit, so the next multiplication by ten stays far inside
        // 64 bits. That is one above INT32_MAX because its negative is exactly INT32_MIN:
        // "-99999999999" gives -2147483648, while "99999999999" gives 2147483647.
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) return static_cast<int32_t>(-value);
    return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

using OptionApply = void (*)(CommandLineOptions& o, const char* const* values);

// One option: its exact spelling, how many tokens after it are its values, and what it does.
struct CommandLineOption {
    const char* name;
    // At most 2, the size of the value arrays in ParseCommandLine.
    int32_t argumentCount;
    // The values point into strings that end with the current pass of the parse loop, so a
    // function must copy any text it keeps.
    OptionApply apply;
};

// Options are applied as they are met, so where two set the same field the later one on the line
// wins.
const CommandLineOption kOptions[] = {
    {"-game", 1, [](CommandLineOptions& o, const char* const* v) { CommandLine_ReplaceText(&o.gameDataPath, v[0]); }},
    {"-exit", 1, [](CommandLineOptions& o, const char* const* v) { CommandLine_ReplaceText(&o.exitGamePath, v[0]); }},
    {"-headless", 0,
     [](CommandLineOptions& o, const char* const*) {
         o.headless = true;
         // Headless runs also get the smaller crash dumps. A -fullminidump has to come after
         // -headless, since this resets the full switch.
         o.crashDumps = true;
         o.crashDumpsFull = false;
     }},
    {"-debug", 0,
     [](CommandLineOptions& o, const char* const*) {
         // A game that is already known runs as shipped; the flag is for
         // starting the runner on its own.
         if (CommandLine_HasGameDataPath()) return;
         o.debug = true;
         // Replaces both masks, whereas -audiodebug adds its bits to them; given after -debug, it
         // keeps the main overlay too.
         o.debugOverlayMasks[0] = DEBUG_OVERLAY_MASK_MAIN;
         o.debugOverlayMasks[1] = DEBUG_OVERLAY_MASK_MAIN;
     }},
    {"-trace", 0, [](CommandLineOptions& o, const char* const*) { o.byteCodeTrace = true; }},
    {"-vmtrace", 0, [](CommandLineOptions& o, const char* const*) { o.vmTrace = true; }},
    {"-ext", 0, [](CommandLineOptions& o, const char* const*) { o.skipExtensionCalls = true; }},
    {"-noerrors", 0, [](CommandLineOptions& o, const char* const*) { o.showErrors = false; }},
    {"-oldexec", 0, [](CommandLineOptions& o, const char* const*) { o.codeExecution = false; }},
    {"-noaudio", 0, [](CommandLineOptions& o, const char* const*) { o.noAudio = true; }},
    {"-inawindow", 0, [](CommandLineOptions& o, const char* const*) { o.inAWindow = true; }},
    {"-minidump", 0,
     [](CommandLineOptions& o, const char* const*) {
         o.crashDumps = true;
         o.crashDumpsFull = false;
     }},
    {"-fullminidump", 0,
     [](CommandLineOptions& o, const char* const*) {
         o.crashDumps = true;
         o.crashDumpsFull = true;
     }},
    {"-minidumpdir", 1, [](CommandLineOptions& o, const char* const* v) { CommandLine_ReplaceText(&o.crashDumpFolder, v[0]); }},
    {"-outputdebugstring", 0, [](CommandLineOptions&, const char* const*) { Console_SetOutputDebugString(true); }},
    {"-output", 1, [](CommandLineOptions&, const char* const* v) { Console_SetOutputFile(v[0]); }},
    {"-debugoutput", 1, [](CommandLineOptions&, const char* const* v) { Console_SetDebugOutputFile(v[0]); }},
    {"-zqdebugpath", 1, [](CommandLineOptions& o, const char* const* v) { CommandLine_ReplaceText(&o.zqdebugPath, v[0]); }},
    {"-dir", 1, [](CommandLineOptions& o, const char* const* v) { CommandLine_ReplaceText(&o.dirFolder, v[0]); }},
    {"-record", 1,
     [](CommandLineOptions& o, const char* const* v) {
         o.inputRecord = true;
         // Recording and playback share one file name, so with both options given the later name
         // serves both.
         CommandLine_ReplaceText(&o.inputFileName, v[0]);
     }},
    {"-playback", 1,
     [](CommandLineOptions& o, const char* const* v) {
         o.inputPlayback = true;
         CommandLine_ReplaceText(&o.inputFileName, v[0]);
     }},
    {"-steam", 0, [](CommandLineOptions& o, const char* const*) { o.steam = true; }},
    {"-software", 0, [](CommandLineOptions& o, const char* const*) { o.software = true; }},
    {"-intel", 0,
     [](CommandLineOptions& o, const char* const*) {
         o.intel[0] = true;
         o.intel[1] = true;
     }},
    {"-audiodebug", 0,
     [](CommandLineOptions& o, const char* const*) {
         o.debugOverlayMasks[0] |= DEBUG_OVERLAY_MASK_AUDIO;
         o.debugOverlayMasks[1] |= DEBUG_OVERLAY_MASK_AUDIO;
     }},
    {"-networkdebug", 0, [](CommandLineOptions& o, const char* const*) { o.networkDebug = true; }},
    {"-vanillaGFX", 0, [](CommandLineOptions& o, const char* const*) { o.vanillaGfx = true; }},
    {"-profiledump", 2,
     [](CommandLineOptions& o, const char* const* v) {
         CommandLine_ReplaceText(&o.profileDumpFile, v[0]);
         // A missing second value arrives as an empty text and makes the interval 0.
         o.profileDumpInterval = ReadInteger(v[1]);
     }},
    {"-sleepmargin", 1,
     [](CommandLineOptions& o, const char* const* v) {
         // The margin goes straight to the platform layer; the options only note that one was
         // given.
         Platform_SetSleepMargin(ReadInteger(v[0]));
         o.sleepMarginGiven = true;
     }},
    {"-multivb", 0,
     [](CommandLineOptions& o, const char* const*) {
         o.vertexBufferMethod = VERTEX_BUFFER_METHOD_MULTIPLE;
         o.vertexBufferMethodGiven = true;
     }},
    {"-novb", 0,
     [](CommandLineOptions& o, const char* const*) {
         o.vertexBufferMethod = VERTEX_BUFFER_METHOD_NONE;
         o.vertexBufferMethodGiven = true;
     }},
    {"-compresstextures", 0, [](CommandLineOptions& o, const char* const*) { o.compressTextures = true; }},
    {"-manualvsync", 0,
     [](CommandLineOptions& o, const char* const*) {
         o.manualVsync = true;
         o.manualVsyncGiven = true;
     }},
    {"-nodirectinput", 0, [](CommandLineOptions& o, const char* const*) { o.noDirectInput = true; }},
    {"-runTest", 0, [](CommandLineOptions& o, const char* const*) { o.runTest = true; }},
    {"-wallpaper", 0, [](CommandLineOptions& o, const char* const*) { o.wallpaper = true; }},
    {"-jsonErrors", 0, [](CommandLineOptions& o, const char* const*) { o.jsonErrors = true; }},
    {"-monitor", 1,
     [](CommandLineOptions& o, const char* const* v) {
         if (std::strcmp(v[0], "span") == 0) {
             o.monitorMode = MONITOR_MODE_SPAN;
         } else if (std::strcmp(v[0], "main") == 0) {
             o.monitorMode = MONITOR_MODE_MAIN;
         } else {
             o.monitorMode = MONITOR_MODE_NUMBER;
             // Any text other than the two words is read as a number, so a misspelt word selects
             // monitor 0.
             o.monitorNumber = ReadInteger(v[0]);
         }
     }},
    {"-normalprocesspriority", 0, [](CommandLineOptions& o, const char* const*) { o.highPriority = false; }},
};

const CommandLineOption* FindOption(const char* token) {
    for (const CommandLineOption& option : kOptions) {
        // Compares whole names and case, so "-Game" is not "-game" and stays an ordinary argument.
        if (std::strcmp(option.name, token) == 0) return &option;
    }
    return nullptr;
}

// Quotes are dropped from the joined text, so an argument made only of
// quotes is empty and needs a pair of its own to stay a token.
bool NeedsQuotes(const char* argument) {
    bool empty = true;
    for (const char* p = argument; *p; ++p) {
        if (*p == '"') continue;
        if (IsSeparator(static_cast<unsigned char>(*p))) return true;
        empty = false;
    }
    // True if nothing but quotes was seen: an argument of two quote characters needs a pair, while
    // a"b does not and is joined as ab.
    return empty;
}

}  // namespace

// Returns the position just after the token, where the next call goes on. At the end of the text,
// or when only separators are left, g_token is empty and nothing is added to the list. The
// position must not lie past the terminator.
size_t CommandLine_NextToken(size_t position, const char* text) {
    g_token[0] = '\0';
    if (!text || text[position] == '\0') return position;
    size_t p = position;
    while (text[p] != '\0' && IsSeparator(static_cast<unsigned char>(text[p]))) ++p;
    if (text[p] == '\0') return p;

    bool quoted = false;
    size_t length = 0;
    bool truncated = false;
    unsigned char firstDropped = 0;
    for (; text[p] != '\0'; ++p) {
        auto c = static_cast<unsigned char>(text[p]);
        if (c == '"') {
            // Quotes switch separators off and on anywhere in a token and are not kept: a"b c"d
            // gives the single token ab cd. An unclosed quote runs to the end of the text, and an
            // empty pair gives an empty token that still enters the list.
            quoted = !quoted;
            continue;
        }
        if (!quoted && IsSeparator(c)) break;
        // The last byte of the buffer is kept for the terminator.
        if (length < COMMAND_LINE_TOKEN_BYTES - 1) {
            g_token[length++] = static_cast<char>(c);
        } else if (!truncated) {
            // The rest of an overlong token is consumed, not taken as a
            // token of its own.
            truncated = true;
            // Remembered because it tells WholeCharacterLength whether the cut fell inside a
            // character.
            firstDropped = c;
        }
    }
    if (truncated) length = WholeCharacterLength(g_token, length, firstDropped);
    g_token[length] = '\0';
    // Options and their values are listed too, not just the tokens that no option takes.
    AppendArgument(g_token);
    return p;
}

// Points at the shared buffer, so the text changes with the next CommandLine_NextToken.
const char* CommandLine_Token() { return g_token; }

int32_t CommandLine_GetArgumentCount() { return g_argumentCount; }

const char* CommandLine_GetArgument(int32_t index) {
    if (index < 0 || index >= g_argumentCount) return nullptr;
    // The text stays owned by the list and is freed by the next parse or clear.
    return g_arguments[index];
}

void CommandLine_ClearArguments() {
    for (int32_t i = 0; i < g_argumentCount; ++i) {
        MemoryManager_Free(g_arguments[i]);
        g_arguments[i] = nullptr;
    }
    g_argumentCount = 0;
}

void ParseCommandLine(const char* commandLine) {
    if (!commandLine) return;
    // Only the argument list starts afresh; option values set by an earlier parse stay unless this
    // line sets them again. A null line returns before this and keeps the old list.
    CommandLine_ClearArguments();
    size_t position = 0;
    while (commandLine[position] != '\0') {
        position = CommandLine_NextToken(position, commandLine);
        const CommandLineOption* option = FindOption(g_token);
        // Tokens that are no option, such as the program's own name, need no more work: they are
        // already in the list.
        if (!option) continue;
        // The token buffer is reused, so each argument is copied out before
        // the next one is cut; a missing argument reads as an empty text.
        std::string values[2];
        const char* valueTexts[2] = {"", ""};
        for (int32_t i = 0; i < option->argumentCount; ++i) {
            // The next token is taken as the value whatever it looks like: in "-game -debug" the
            // path becomes "-debug" and the debug option is not applied.
            position = CommandLine_NextToken(position, commandLine);
            values[i] = g_token;
            valueTexts[i] = values[i].c_str();
        }
        option->apply(g_CommandLineOptions, valueTexts);
    }
}

// Returns a block the caller must free, or null when the allocation fails. Arguments holding
// separators are quoted so that they come back as one token: run and my game become run "my game".
char* CommandLine_JoinArguments(int argc, const char* const* argv) {
    size_t total = 1;
    for (int i = 0; i < argc; ++i) {
        // Three extra bytes cover a pair of quotes and a space, and the starting 1 is for the
        // terminator. For run and my game that is 1 + 6 + 10 = 17 bytes, of which 14 are used.
        if (argv[i]) total += std::strlen(argv[i]) + 3;
    }
    auto* line = static_cast<char*>(MemoryManager_Alloc(total, __FILE__, __LINE__, false));
    if (!line) return nullptr;
    char* out = line;
    bool first = true;
    for (int i = 0; i < argc; ++i) {
        const char* argument = argv[i];
        if (!argument) continue;
        // Null entries are skipped, so the space depends on what was written before and not on the
        // index.
        if (!first) *out++ = ' ';
        first = false;
        bool quote = NeedsQuotes(argument);
        if (quote) *out++ = '"';
        for (const char* p = argument; *p; ++p) {
            // The tokenizer knows no escape for a quote, so one left inside would switch quoting
            // and could split or merge arguments.
            if (*p != '"') *out++ = *p;
        }
        if (quote) *out++ = '"';
    }
    *out = '\0';
    return line;
}
