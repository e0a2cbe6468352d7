// Buffered file handles over grow buffers: whole-file read at open, memory
// access in between, whole-file write at close.
#include "runner/data/load_save_file.h"

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runner/core/memory_manager.h"
#include "runner/data/save_paths.h"

namespace {

// A grow buffer of alignment 1 holding a copy of the bytes, position 0.
std::unique_ptr<IBuffer> GrowBufferOf(const void* bytes, uint32_t length) {
    auto buffer = std::make_unique<Buffer_Standard>(static_cast<int32_t>(length), buffer_grow, 1);
    if (length > 0) {
        if (buffer->size < length) return nullptr;
        std::memcpy(buffer->data, bytes, length);
    }
    buffer->usedSize = length;
    return buffer;
}

// The "C" numeric locale, made once.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// Bytes strtod may consume: digits, letters (exponents, hexadecimal, inf,
// nan), the point, signs and the parentheses and underscore of "nan(...)".
bool MayBeNumberByte(uint8_t byte) {
    return std::isalnum(byte) || byte == '.' || byte == '+' || byte == '-' || byte == '(' || byte == ')' ||
           byte == '_';
}

// Makes the end of the file exactly end, as writes past it do, but keeps
// room beyond it (doubling), so that byte-at-a-time writes do not copy the
// whole file each time. The room past the end stays zero: the end only ever
// moves up, and the buffer copies only its size when it moves.
void GrowTo(IBuffer* buffer, uint64_t end) {
    const uint64_t room = buffer->allocatedSize > buffer->alignment ? buffer->allocatedSize - buffer->alignment : 0;
    if (end > room || buffer->data == nullptr) {
        const uint64_t doubled = std::min<uint64_t>(std::max<uint64_t>(end, room * 2), BUFFER_MAX_SIZE);
        const uint32_t size = buffer->size;
        buffer->Resize(static_cast<int32_t>(doubled));
        if (buffer->size != doubled) return;
        buffer->size = size;
    }
    buffer->size = static_cast<uint32_t>(end);
}

}  // namespace

std::unique_ptr<LoadSaveFile> LoadSave_FileOpen(const char* name, const char* mode) {
    if (name == nullptr || mode == nullptr) return nullptr;
    const bool text = std::strchr(mode, 't') != nullptr;
    const bool read = std::strchr(mode, 'r') != nullptr;
    const bool append = std::strchr(mode, 'a') != nullptr;
    const bool writable = std::strchr(mode, 'w') != nullptr || append || std::strchr(mode, '+') != nullptr;
    std::unique_ptr<LoadSaveFile> file;
    if (read || append) {
        uint32_t length = 0;
        uint8_t* bytes = LoadSave_ReadBundleFile(name, &length);
        if (bytes == nullptr) bytes = LoadSave_ReadSaveFile(name, &length);
        if (bytes != nullptr) {
            std::unique_ptr<IBuffer> buffer = GrowBufferOf(bytes, length);
            MemoryManager_Free(bytes);
            if (buffer == nullptr) return nullptr;
            file = std::make_unique<LoadSaveFile>();
            file->buffer = std::move(buffer);
            if (text && length > 2 && file->buffer->data[0] == 0xEF && file->buffer->data[1] == 0xBB &&
                file->buffer->data[2] == 0xBF) {
                file->buffer->position = 3;
            }
        }
    }
    if (writable) {
        if (file != nullptr && append) {
            file->buffer->position = file->buffer->size;
        } else if (file == nullptr) {
            file = std::make_unique<LoadSaveFile>();
            file->buffer = GrowBufferOf(nullptr, 0);
        }
        if (file->buffer->usedSize < file->buffer->position) file->buffer->usedSize = file->buffer->position;
        file->fileName = name;
        file->write = 1;
    }
    if (file != nullptr) file->text = text;
    return file;
}

std::unique_ptr<LoadSaveFile> LoadSave_FileFromBytes(const void* bytes, uint32_t length) {
    std::unique_ptr<IBuffer> buffer = GrowBufferOf(bytes, length);
    if (buffer == nullptr) return nullptr;
    auto file = std::make_unique<LoadSaveFile>();
    file->buffer = std::move(buffer);
    return file;
}

bool LoadSave_FileClose(std::unique_ptr<LoadSaveFile> file) {
    if (file == nullptr) return false;
    if (file->write != 1 || file->fileName.empty()) return false;
    return file->buffer->Save(file->fileName.c_str(), 0, static_cast<int32_t>(file->buffer->usedSize));
}

uint8_t LoadSave_FileGetChar(LoadSaveFile* file) {
    IBuffer* buffer = file->buffer.get();
    if (buffer->position < buffer->size) return buffer->data[buffer->position++];
    buffer->Seek(1, 1);
    return 0xFF;
}

int32_t LoadSave_FileRead(void* destination, int32_t size, int32_t count, LoadSaveFile* file) {
    return file->buffer->ReadRaw(destination, size, count);
}

int32_t LoadSave_FileWrite(const void* source, int32_t size, int32_t count, LoadSaveFile* file) {
    IBuffer* buffer = file->buffer.get();
    const int64_t bytes = static_cast<int64_t>(size) * count;
    const uint64_t end = static_cast<uint64_t>(buffer->position) + static_cast<uint64_t>(bytes > 0 ? bytes : 0);
    if (source != nullptr && bytes > 0 && end > buffer->size && end <= BUFFER_MAX_SIZE) GrowTo(buffer, end);
    return buffer->WriteRaw(source, size, count);
}

int32_t LoadSave_FileWriteText(LoadSaveFile* file, const char* text) {
    if (text == nullptr || text[0] == '\0') return 0;
    const size_t length = std::strlen(text);
    std::string converted;
    converted.reserve(length + 16);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) converted += '\r';
        converted += text[i];
    }
    if (converted.size() > BUFFER_MAX_SIZE) return 0;
    return LoadSave_FileWrite(converted.data(), 1, static_cast<int32_t>(converted.size()), file);
}

int32_t LoadSave_FileReadReal(LoadSaveFile* file, RValue* result) {
    IBuffer* buffer = file->buffer.get();
    while (buffer->position < buffer->size && std::isspace(buffer->data[buffer->position])) ++buffer->position;
    // strtod needs a terminated text: copy the run of bytes it could accept,
    // which also keeps it inside the buffer.
    // A position past the end (reads went on after it) reads nothing.
    const uint32_t start = buffer->position < buffer->size ? buffer->position : buffer->size;
    uint32_t end = start;
    while (end < buffer->size && MayBeNumberByte(buffer->data[end])) ++end;
    const std::string copy(reinterpret_cast<const char*>(buffer->data) + start, end - start);
    char* stop = nullptr;
    const double value = strtod_l(copy.c_str(), &stop, CLocale());
    const auto consumed = static_cast<int32_t>(stop - copy.c_str());
    RValue_InitReal(result, consumed > 0 ? value : 0.0);
    buffer->position += static_cast<uint32_t>(consumed);
    return consumed;
}

int32_t LoadSave_FileSeek(LoadSaveFile* file, int32_t offset, int32_t whence) {
    IBuffer* buffer = file->buffer.get();
    if (whence < 0 || whence > 2) return static_cast<int32_t>(buffer->position);
    return buffer->Seek(whence, offset);
}

int32_t LoadSave_FileTell(const LoadSaveFile* file) { return static_cast<int32_t>(file->buffer->position); }

bool LoadSave_FileEOF(const LoadSaveFile* file) { return file->buffer->position >= file->buffer->size; }

bool LoadSave_FileEOLN(const LoadSaveFile* file) {
    const IBuffer* buffer = file->buffer.get();
    if (buffer->position >= buffer->size) return true;
    const uint8_t byte = buffer->data[buffer->position];
    return byte == '\r' || byte == '\n';
}
