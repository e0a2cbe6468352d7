// The command line of the overlay's console window: splitting a line into
// words, the names offered for completion and their order, and running a
// command with its arguments through script_execute on the global object.
// What a command prints goes to the debug console (and from there to the
// overlay's log). Main thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct RValue;

// Splits the line in place into words: a word runs to the next white space
// that is not inside double quotes; a double quote switches quoting on and
// off and stays in the word. Answers the word count.
size_t OverlayConsole_SplitWords(char* line, std::vector<char*>* words);

// The names that contain the word (case-sensitive), in this order before
// sorting: built-ins (but those whose first or second character is '@'),
// built-in variables, scripts, then the game data's strings with no space,
// CR, LF or '@' not yet in the list. Sorted: names beginning with the word
// first, then shorter names first, then by byte order.
void OverlayConsole_Candidates(const std::string& word, std::vector<std::string>* out);
// The sorting rule alone.
void OverlayConsole_SortCandidates(const std::string& word, std::vector<std::string>* names);

// A command's argument from its word (raw storage): a word in double quotes
// is the string between them; "global" the global object; an asset's name
// its reference; "true" and "false" bools; a number (decimal, "0x" hex, "0b"
// binary) a real; anything else the word as a string.
void OverlayConsole_Argument(const char* word, RValue* out);

// Runs the words as a command: a callable or a script by name is called
// through script_execute with the global object as self and other and its
// result printed; else a built-in variable of the name is printed; else the
// unknown-command error. A script error or any other failure of the call is
// printed and ends only this command.
void OverlayConsole_Execute(const std::vector<char*>& words);
