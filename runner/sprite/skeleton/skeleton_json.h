// The skeleton JSON reader: builds skeleton data from the version-4 JSON
// text of a skeleton, asking an attachment loader for every attachment.
// Unknown members are ignored; what this kit does not do (constraints,
// linked meshes, sequences, the transform modes that drop the parent's
// rotation or scale) is refused with an error naming the item, as is every
// name, index or length that does not fit. Any thread whose page hooks allow
// it (the reader itself reaches nothing else of the runner).
#pragma once

#include <cstddef>

#include "runner/sprite/skeleton/kit_memory.h"

namespace skel {

class Atlas;
class AttachmentLoader;
class SkeletonData;

class SkeletonJson : public KitObject {
public:
    // A reader on an atlas: attachments are textured from its regions.
    explicit SkeletonJson(Atlas* atlas);
    // A reader on a loader the caller keeps.
    explicit SkeletonJson(AttachmentLoader* loader);
    ~SkeletonJson();
    SkeletonJson(const SkeletonJson&) = delete;
    SkeletonJson& operator=(const SkeletonJson&) = delete;

    // Reads skeleton data from length bytes of JSON text; null on failure,
    // with the reason in Error(). The caller owns the result.
    SkeletonData* ReadSkeletonData(const char* json, size_t length);
    // The last failure's text ("" after a success).
    const char* Error() const { return error_.c_str(); }

private:
    AttachmentLoader* loader_;
    bool ownsLoader_;
    KitString error_;
};

}  // namespace skel
