/*
 * Lays a tree of packages out depth first in one chunk. A list writes its count and a run of zero
 * offsets, and a present entry then has its offset set to the chunk's current end just before its
 * record is written. The order of the writes is the layout, so a slot has to be pointed before the
 * first byte of its record. Base64 encoding is a separate step for the caller: the writer stores
 * option values as it gets them.
 */
#include "tools/databuild/databuild_extensions.h"

#include "tools/databuild/databuild.h"

namespace databuild {

namespace {

// A table of count placeholders; their local offsets.
std::vector<uint32_t> Slots(ChunkBuilder& c, size_t count) {
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < count; ++i) slots.push_back(c.Placeholder());
    return slots;
}

void WriteFunction(ChunkBuilder& c, const ExtensionFunctionDescription& f) {
    c.String(f.name);
    c.S32(f.id);
    c.S32(f.callingConvention);
    c.S32(f.resultType);
    c.String(f.externalName);
    c.S32(int32_t(f.argumentTypes.size()));
    for (int32_t type : f.argumentTypes) c.S32(type);
}

void WriteFile(ChunkBuilder& c, const ExtensionFileDescription& file) {
    c.String(file.fileName);
    c.String(file.finalFunction);
    c.String(file.initFunction);
    c.S32(file.kind);
    c.S32(int32_t(file.functions.size()));
    const std::vector<uint32_t> slots = Slots(c, file.functions.size());
    for (size_t k = 0; k < file.functions.size(); ++k) {
        c.PointAt(slots[k], c.Size());
        WriteFunction(c, file.functions[k]);
    }
}

void WritePackage(ChunkBuilder& c, const ExtensionPackageDescription& p) {
    c.String(p.id);
    c.String(p.name);
    c.String(p.version);
    c.String(p.fourthText);
    // The two list offsets are reserved side by side because they belong to the package record.
    // The option list's target is known only after the files, whose length varies, have been
    // written.
    const uint32_t fileList = c.Placeholder();
    const uint32_t optionList = c.Placeholder();
    c.PointAt(fileList, c.Size());
    // The override changes this number alone: with fileCount 5 and two files, the chunk says 5 and
    // two offsets follow.
    c.S32(p.fileCount ? *p.fileCount : int32_t(p.files.size()));
    const std::vector<uint32_t> files = Slots(c, p.files.size());
    for (size_t i = 0; i < p.files.size(); ++i) {
        if (!p.files[i].present) continue;  // the placeholder stays 0
        c.PointAt(files[i], c.Size());
        WriteFile(c, p.files[i]);
    }
    c.PointAt(optionList, c.Size());
    c.S32(int32_t(p.options.size()));
    const std::vector<uint32_t> options = Slots(c, p.options.size());
    for (size_t i = 0; i < p.options.size(); ++i) {
        const ExtensionOptionDescription& option = p.options[i];
        if (!option.present) continue;
        c.PointAt(options[i], c.Size());
        c.String(option.name);
        c.String(option.value);
        c.S32(option.kind);
    }
}

}  // namespace

void WriteExtensions(ChunkBuilder& c, const std::vector<ExtensionPackageDescription>& packages) {
    c.U32(uint32_t(packages.size()));
    const std::vector<uint32_t> slots = Slots(c, packages.size());
    for (size_t i = 0; i < packages.size(); ++i) {
        if (!packages[i].present) continue;
        c.PointAt(slots[i], c.Size());
        WritePackage(c, packages[i]);
    }
}

std::string ExtensionOptionValue(const std::string& text) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < text.size(); i += 3) {
        // Three bytes make 24 bits, read as four 6-bit indices. "M" is 0x4D, so the word is
        // 0x4D0000, the indices are 19 and 16, and the result is "TQ==". The cast through uint8_t
        // keeps bytes from 0x80 up from being sign-extended over the word.
        uint32_t word = uint32_t(uint8_t(text[i])) << 16;
        if (i + 1 < text.size()) word |= uint32_t(uint8_t(text[i + 1])) << 8;
        if (i + 2 < text.size()) word |= uint32_t(uint8_t(text[i + 2]));
        out += kAlphabet[(word >> 18) & 63];
        out += kAlphabet[(word >> 12) & 63];
        out += i + 1 < text.size() ? kAlphabet[(word >> 6) & 63] : '=';
        out += i + 2 < text.size() ? kAlphabet[word & 63] : '=';
    }
    return out;
}

}  // namespace databuild
