// The ini parser and the reading of ini files. It is tolerant rather than
// strict: text before the first section header is passed over, a key runs to
// the next "=" even across line ends, and a value that would start on a later
// line than its key is dropped.
#include "runner/data/ini.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "runner/core/memory_manager.h"
#include "runner/data/save_paths.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsCommentStart(char c) { return c == '#' || c == ';'; }

}  // namespace

// The parser's position over one text; it adds to an empty ini.
class IniFile::Parser {
public:
    Parser(const char* text, size_t size, IniFile& ini) : text_(text), size_(size), ini_(ini) {}

    void Run() {
        // A UTF-8 byte-order mark is passed over.
        if (size_ > 2 && Byte(0) == 0xEF && Byte(1) == 0xBB && Byte(2) == 0xBF) pos_ = 3;
        SkipBlanks();
        while (pos_ < size_ && text_[pos_] != '[') ++pos_;
        if (!ReadHeader()) return;
        while (pos_ < size_) {
            if (ReadKeyValue()) continue;
            if (pos_ < size_ && text_[pos_] == '[') {
                if (!ReadHeader()) return;
            }
        }
    }

private:
    unsigned char Byte(size_t i) const { return static_cast<unsigned char>(text_[i]); }

    // Skips blanks and comments (each comment with one line end); answers
    // whether a line end was passed.
    bool SkipBlanks() {
        bool crossedLine = false;
        while (pos_ < size_) {
            const char c = text_[pos_];
            if (IsBlank(c)) {
                crossedLine |= (c == '\r' || c == '\n');
                ++pos_;
            } else if (IsCommentStart(c)) {
                while (pos_ < size_ && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
                if (pos_ < size_) {
                    crossedLine = true;
                    if (text_[pos_] == '\r' && pos_ + 1 < size_ && text_[pos_ + 1] == '\n') ++pos_;
                    ++pos_;
                }
            } else {
                break;
            }
        }
        return crossedLine;
    }

    // Reads "[name]" at the position; false when there is no "]" (parsing ends).
    bool ReadHeader() {
        if (pos_ >= size_) return false;
        const char* close = static_cast<const char*>(std::memchr(text_ + pos_ + 1, ']', size_ - pos_ - 1));
        if (!close) return false;
        std::string name(text_ + pos_ + 1, close);
        pos_ = size_t(close - text_) + 1;
        // A repeated section is not stored again, and its keys are dropped.
        current_ = ini_.index_.count(name) ? nullptr : ini_.AddSection(std::move(name));
        return true;
    }

    // Reads one "key = value" pair; false when none starts here.
    bool ReadKeyValue() {
        SkipBlanks();
        if (pos_ >= size_ || text_[pos_] == '[') return false;
        const char* equals = static_cast<const char*>(std::memchr(text_ + pos_, '=', size_ - pos_));
        if (!equals) {
            pos_ = size_;
            return false;
        }
        size_t keyEnd = size_t(equals - text_);
        while (keyEnd > pos_ && (IsBlank(text_[keyEnd - 1]) || IsCommentStart(text_[keyEnd - 1]))) --keyEnd;
        std::string key(text_ + pos_, text_ + keyEnd);
        pos_ = size_t(equals - text_) + 1;
        if (SkipBlanks()) return true;  // the value would start on a later line: dropped
        Store(std::move(key), ReadValue());
        return true;
    }

    std::string ReadValue() {
        if (pos_ >= size_) return std::string();
        const char quote = text_[pos_];
        if (quote == '"' || quote == '\'') {
            const size_t start = ++pos_;
            while (pos_ < size_ && text_[pos_] != quote && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
            std::string value(text_ + start, text_ + pos_);
            if (pos_ < size_ && text_[pos_] == quote) {
                while (pos_ < size_ && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
            }
            return value;
        }
        const size_t start = pos_;
        while (pos_ < size_ && text_[pos_] != '\r' && text_[pos_] != '\n' && !IsCommentStart(text_[pos_])) ++pos_;
        size_t end = pos_;
        while (end > start && (text_[end - 1] == ' ' || text_[end - 1] == '\t')) --end;
        return std::string(text_ + start, text_ + end);
    }

    void Store(std::string key, std::string value) {
        if (current_ == nullptr) return;
        if (current_->keys.count(key)) return;  // the first occurrence wins
        IniKey entry{key, std::move(value), current_->count++};
        current_->keys.emplace(std::move(key), std::move(entry));
    }

    const char* text_;
    size_t size_;
    size_t pos_ = 0;
    IniFile& ini_;
    // The last section added (a later header replaces it before the next
    // one is added); null drops the pairs (before any header, or after a
    // repeated one).
    IniSection* current_ = nullptr;
};

IniFile::IniFile(const char* name) : fileName_(name != nullptr ? name : "") {}

std::unique_ptr<IniFile> IniFile::CreateEmpty() { return std::make_unique<IniFile>(); }

bool IniFile::LoadFile(const char* path) {
    Clear();
    std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return false;
    std::string text;
    char block[4096];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return false;
    LoadFromText(text.data(), text.size());
    return true;
}

void IniFile::LoadFromText(const char* text, size_t size) {
    Clear();
    if (!text) return;
    Parser(text, size, *this).Run();
}

bool IniFile::Parse() {
    Clear();
    if (fileName_.empty()) return false;
    const char* name = fileName_.c_str();
    uint32_t size = 0;
    uint8_t* text = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &size)
                                                  : LoadSave_ReadBundleFile(name, &size);
    if (text == nullptr) return false;
    LoadFromText(reinterpret_cast<const char*>(text), size);
    MemoryManager_Free(text);
    return true;
}

void IniFile::Clear() {
    sections_.clear();
    index_.clear();
    nextId_ = 0;
}

IniSection* IniFile::AddSection(std::string name) {
    IniSection section;
    section.name = name;
    section.id = nextId_++;
    index_.emplace(std::move(name), sections_.size());
    sections_.push_back(std::move(section));
    return &sections_.back();
}

IniSection* IniFile::MutableSection(const char* name) {
    if (!name) return nullptr;
    auto it = index_.find(std::string_view(name));
    return it == index_.end() ? nullptr : &sections_[it->second];
}

const IniSection* IniFile::FindSection(const char* name) const {
    return const_cast<IniFile*>(this)->MutableSection(name);
}

const IniKey* IniFile::FindKey(const char* section, const char* key) const {
    const IniSection* found = FindSection(section);
    if (!found || !key) return nullptr;
    auto it = found->keys.find(key);
    return it == found->keys.end() ? nullptr : &it->second;
}
