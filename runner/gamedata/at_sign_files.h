// The "@" file rule: a plain file of the working folder whose name holds "@"
// is moved into the folders that its name spells, so "A@B@C" becomes the file
// C in the folder A/B (made first). Tools that can only write flat files ship
// folder trees this way. Every target stays inside the working folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a name means under the rule.
enum class AtSignName {
    Plain,     // no "@": the file stays where it is
    Rejected,  // a part is empty, "." or "..", so the target would not be a
               // file inside the folder: the file stays where it is
    Split,     // parts: the folders in order, then the file's new name
};

// Splits a file name at each "@" into parts (filled only for Split).
AtSignName AtSignFiles_Split(const char* name, std::vector<std::string>* parts);

// Applies the rule to the entries of folder: plain files only (not hidden,
// not read-only, not folders, links or devices). Folders that a target needs
// are made; a folder on the way that is a link, or a target that exists
// already, leaves the file where it is. Returns the number of files moved.
// Runs once per process, before the first start-up pass.
int32_t Platform_MoveAtSignFiles(const char* folder);
