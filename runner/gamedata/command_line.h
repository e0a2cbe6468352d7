// The command line: its tokenizer, the argument list the game reads through
// parameter_count and parameter_string, and the parse that turns the tokens
// into the start-up switches of command_line_options.h. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// Most tokens the argument list keeps; later tokens are still parsed as
// options but are not listed.
constexpr int32_t COMMAND_LINE_MAX_ARGUMENTS = 100;
// Size of the token buffer; a token keeps at most this less one bytes.
constexpr size_t COMMAND_LINE_TOKEN_BYTES = 4096;

// Parses a UTF-8 command line (null for none) into the option variables and
// the argument list. Runs at the start of every start-up pass, after the
// "data.win" probe has set the game-data path.
void ParseCommandLine(const char* commandLine);

// Cuts the next token of text from position on into the token buffer and
// appends a copy to the argument list; returns the position after the token.
// Bytes of 32 or less separate tokens outside double quotes; a quote toggles
// quoting and is dropped. A longer token keeps its first 4095 bytes, cut back
// to a whole UTF-8 character.
size_t CommandLine_NextToken(size_t position, const char* text);
// The token cut last (empty when the last call found none).
const char* CommandLine_Token();

// The number of listed tokens, the executable's path and option arguments
// included.
int32_t CommandLine_GetArgumentCount();
// Listed token index, or null out of range.
const char* CommandLine_GetArgument(int32_t index);
// Frees the listed tokens and sets the count to 0.
void CommandLine_ClearArguments();

// Joins the process arguments into one command line that the tokenizer splits
// back into the same tokens: an argument that is empty or holds a byte of 32
// or less is enclosed in double quotes. Double quotes inside an argument are
// dropped, as the tokenizer could not give them back. The result is tracked
// memory that the caller frees with MemoryManager_Free.
char* CommandLine_JoinArguments(int argc, const char* const* argv);
