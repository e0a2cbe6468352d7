// The text atlas reader and the atlas's pages and regions.
//
// The text is a list of pages, each starting after a blank line (or at the
// start) with the line naming its image file, followed by "key: value, ..."
// lines; every later line without a colon names a region of that page,
// followed by its own key lines. Lines are trimmed.
#include "runner/sprite/skeleton/atlas.h"

#include "runner/sprite/skeleton/kit_text.h"

#include <charconv>
#include <cstdarg>
#include <memory>

namespace skel {

// Turns the atlas text into pages and regions in a single pass, holding one open page or region at
// a time. A name line or a blank line first finishes whatever is open, then a name opens the next
// item, and the key lines that follow fill it in. A page is finished, and its texture hook run,
// before its first region is added, so a region's texture coordinates are worked out from the page
// size the hook left. A failed line stops the read, and Atlas::Create then deletes the half-built
// atlas.
class AtlasReader {
public:
    AtlasReader(Atlas* atlas, const char* directory, std::string* error)
        : atlas_(atlas), directory_(directory ? directory : ""), error_(error) {}

    bool Read(std::string_view text);

private:
    // The format indices start at 2 because this counts as argument 1.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool PageKey(std::string_view key, std::string_view values);
    bool RegionKey(std::string_view key, std::string_view values);
    bool FinishPage();
    bool FinishRegion();
    // Splits values at commas into at most 4 trimmed parts; false when the
    // count is not within [least, most].
    bool Split(std::string_view values, size_t least, size_t most, std::string_view key);
    bool Ints(std::string_view key, bool nonNegative, int32_t* out[], size_t count);

    Atlas* atlas_;
    const char* directory_;
    std::string* error_;
    AtlasPage* page_ = nullptr;
    bool pageOpen_ = false;  // the page's hook has not run yet
    AtlasRegion* region_ = nullptr;
    // Set by offsets or orig; while false, FinishRegion takes the packed size as the original
    // size.
    bool hasOriginal_ = false;
    // Views into the text being read, overwritten by the next Split.
    std::string_view parts_[4];
    size_t partCount_ = 0;
};

namespace {

std::string_view Trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

bool ParseInt(std::string_view s, int32_t* out) {
    const char* end = s.data() + s.size();
    // from_chars skips no leading space, takes no plus sign and reports a value outside int32 as
    // an error. The p == end test below refuses a number with a tail, so 12 passes while 12px and
    // 1.5 do not.
    auto [p, ec] = std::from_chars(s.data(), end, *out);
    return ec == std::errc() && p == end && !s.empty();
}

}  // namespace

bool AtlasReader::Fail(const char* format, ...) {
    if (error_ != nullptr) {
        va_list args;
        va_start(args, format);
        FormatInto(error_, format, args);
        va_end(args);
    }
    return false;
}

bool AtlasReader::Split(std::string_view values, size_t least, size_t most, std::string_view key) {
    partCount_ = 0;
    while (true) {
        const size_t comma = values.find(',');
        // Tested before the store, so a fifth part fails here instead of writing past parts_.
        if (partCount_ == 4) return Fail("Atlas value has too many parts: %.*s", NameLength(key), key.data());
        parts_[partCount_++] = Trim(values.substr(0, comma));
        // Without a comma the whole rest was taken above, so an empty value still counts as one
        // empty part.
        if (comma == std::string_view::npos) break;
        values.remove_prefix(comma + 1);
    }
    if (partCount_ < least || partCount_ > most) {
        return Fail("Atlas value has %zu parts: %.*s", partCount_, NameLength(key), key.data());
    }
    return true;
}

bool AtlasReader::Ints(std::string_view key, bool nonNegative, int32_t* out[], size_t count) {
    if (partCount_ != count) return Fail("Atlas value has %zu parts: %.*s", partCount_, NameLength(key), key.data());
    for (size_t i = 0; i < count; ++i) {
        int32_t v = 0;
        if (!ParseInt(parts_[i], &v) || (nonNegative && v < 0)) {
            return Fail("Bad number in atlas: %.*s", NameLength(key), key.data());
        }
        *out[i] = v;
    }
    return true;
}

bool AtlasReader::PageKey(std::string_view key, std::string_view values) {
    // Split runs before the key is looked at, so even an ignored key fails the read when it has
    // more than four parts.
    if (!Split(values, 1, 4, key)) return false;
    if (key == "size") {
        int32_t* out[] = {&page_->width, &page_->height};
        return Ints(key, true, out, 2);
    }
    if (key == "pma") {
        if (partCount_ != 1 || (parts_[0] != "true" && parts_[0] != "false")) {
            return Fail("Bad value in atlas: %.*s", NameLength(key), key.data());
        }
        page_->pma = parts_[0] == "true";
    } else if (key == "format") {
        page_->format.assign(parts_[0]);
    } else if (key == "filter") {
        // The whole value is kept, since a filter may be a pair: "Linear, Nearest" would lose its
        // second name through parts_[0].
        page_->filter.assign(Trim(values));
    } else if (key == "repeat") {
        page_->repeat.assign(parts_[0]);
    }
    return true;
}

bool AtlasReader::RegionKey(std::string_view key, std::string_view values) {
    if (!Split(values, 1, 4, key)) return false;
    AtlasRegion* r = region_;
    if (key == "bounds") {
        int32_t* out[] = {&r->x, &r->y, &r->width, &r->height};
        return Ints(key, true, out, 4);
    }
    if (key == "xy") {
        int32_t* out[] = {&r->x, &r->y};
        return Ints(key, true, out, 2);
    }
    if (key == "size") {
        int32_t* out[] = {&r->width, &r->height};
        return Ints(key, true, out, 2);
    }
    if (key == "offsets") {
        int32_t* out[] = {&r->offsetX, &r->offsetY, &r->originalWidth, &r->originalHeight};
        hasOriginal_ = true;
        return Ints(key, true, out, 4);
    }
    // offset alone leaves hasOriginal_ false, so without an orig line the original size still
    // becomes the packed size.
    if (key == "offset") {
        int32_t* out[] = {&r->offsetX, &r->offsetY};
        return Ints(key, true, out, 2);
    }
    if (key == "orig") {
        int32_t* out[] = {&r->originalWidth, &r->originalHeight};
        hasOriginal_ = true;
        return Ints(key, true, out, 2);
    }
    if (key == "rotate") {
        const std::string_view v = parts_[0];
        // Only the two angles that ComputeRegionUVs can place are taken; 180 or 270 ends the read.
        if (partCount_ == 1 && (v == "true" || v == "90")) {
            r->degrees = 90;
        } else if (partCount_ == 1 && (v == "false" || v == "0")) {
            r->degrees = 0;
        } else {
            return Fail("Unsupported: rotate %.*s of region %.*s", NameLength(v), v.data(), NameLength(r->name),
                        r->name.data());
        }
        return true;
    }
    if (key == "index") {
        int32_t* out[] = {&r->index};
        return Ints(key, false, out, 1);
    }
    return true;
}

bool AtlasReader::FinishPage() {
    if (page_ == nullptr || !pageOpen_) return true;
    // Cleared before the hook, so a later FinishPage for this page does nothing and the hook runs
    // once. It also closes the page to further key lines.
    pageOpen_ = false;
    if (const auto create = SkeletonKit_Hooks().createPageTexture) {
        // Directory and name are joined with nothing between them, so the directory must bring its
        // own separator. The joined path lives only until the hook returns.
        KitString path(directory_);
        path.append(page_->name);
        create(page_, path.c_str());
    }
    return true;
}

bool AtlasReader::FinishRegion() {
    if (region_ == nullptr) return true;
    AtlasRegion* r = region_;
    region_ = nullptr;
    if (!hasOriginal_) {
        r->originalWidth = r->width;
        r->originalHeight = r->height;
    }
    // Checked here and not while reading the page's keys, since a page without a size line is fine
    // if its hook set one. ComputeRegionUVs would just return early and leave the coordinates at
    // 0.
    if (r->page->width <= 0 || r->page->height <= 0) {
        return Fail("Atlas page has no size: %.*s", NameLength(r->page->name), r->page->name.data());
    }
    Atlas::ComputeRegionUVs(r);
    return true;
}

bool AtlasReader::Read(std::string_view text) {
    bool expectPage = true;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        const std::string_view line = Trim(text.substr(0, eol));
        // npos + 1 wraps to 0, which would leave a last line without a newline in place and loop
        // for ever, hence the separate case.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (line.empty()) {
            if (!FinishRegion() || !FinishPage()) return false;
            expectPage = true;
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            if (!FinishRegion() || !FinishPage()) return false;
            if (expectPage) {
                page_ = atlas_->AddPage(line);
                pageOpen_ = true;
                expectPage = false;
            } else {
                region_ = atlas_->AddRegion(page_, line);
                hasOriginal_ = false;
            }
            continue;
        }
        const std::string_view key = Trim(line.substr(0, colon));
        const std::string_view values = line.substr(colon + 1);
        if (region_ != nullptr) {
            if (!RegionKey(key, values)) return false;
        } else if (page_ != nullptr && pageOpen_) {
            if (!PageKey(key, values)) return false;
        } else {
            // Reached by a key line that comes before the first page name, or between a blank line
            // and the next page name.
            return Fail("Atlas value outside a page or region: %.*s", NameLength(key), key.data());
        }
    }
    // The text may end without a blank line, so the last region or page is finished here.
    return FinishRegion() && FinishPage();
}

Atlas::~Atlas() {
    const auto dispose = SkeletonKit_Hooks().disposePageTexture;
    for (AtlasPage* page : pages_) {
        if (dispose) dispose(page);
        delete page;
    }
    for (AtlasRegion* region : regions_) delete region;
}

Atlas* Atlas::Create(const char* text, size_t length, const char* directory, void* rendererObject,
                     std::string* error) {
    Atlas* atlas = nullptr;
    try {
        atlas = new Atlas(rendererObject);
        AtlasReader reader(atlas, directory, error);
        // A null text counts as zero length whatever length says, and gives an atlas without
        // pages, not a failure.
        if (reader.Read(std::string_view(text ? text : "", text ? length : 0))) return atlas;
    } catch (const std::bad_alloc&) {
        if (error != nullptr) *error = "Out of memory reading the atlas";
    }
    // Reached by a failed read and by running out of memory, where atlas may still be null.
    delete atlas;
    return nullptr;
}

AtlasPage* Atlas::AddPage(std::string_view name) {
    auto page = std::make_unique<AtlasPage>();
    page->atlas = this;
    page->name.assign(name);
    pages_.push_back(page.get());
    return page.release();
}

AtlasRegion* Atlas::AddRegion(AtlasPage* page, std::string_view name) {
    auto region = std::make_unique<AtlasRegion>();
    region->page = page;
    region->name.assign(name);
    // Done before the region is added, so size() is the place it is about to get. try_emplace
    // leaves an existing entry alone: with one name at places 0 and 3, the map keeps 0.
    regionIndex_.try_emplace(region->name, int32_t(regions_.size()));
    try {
        regions_.push_back(region.get());
    } catch (...) {
        // Only the entry this call made goes: an earlier region of the name
        // keeps its own.
        const auto it = regionIndex_.find(region->name);
        if (it != regionIndex_.end() && it->second == int32_t(regions_.size())) regionIndex_.erase(it);
        throw;
    }
    return region.release();
}

void Atlas::ComputeRegionUVs(AtlasRegion* r) {
    const float pw = float(r->page->width), ph = float(r->page->height);
    if (pw <= 0 || ph <= 0) return;
    const bool turned = r->degrees == 90;
    r->u = float(r->x) / pw;
    r->v = float(r->y) / ph;
    // A turned region swaps its sides: on a 256 x 128 page, x 64, y 32, width 64, height 32 gives
    // u 0.25, v 0.25, u2 (64 + 32) / 256 = 0.375 and v2 (32 + 64) / 128 = 0.75. The sums are in 64
    // bits because two large int32 values would overflow.
    r->u2 = float(int64_t(r->x) + (turned ? r->height : r->width)) / pw;
    r->v2 = float(int64_t(r->y) + (turned ? r->width : r->height)) / ph;
}

AtlasRegion* Atlas::FindRegion(std::string_view name) const {
    const auto it = regionIndex_.find(name);
    return it == regionIndex_.end() ? nullptr : regions_[size_t(it->second)];
}

}  // namespace skel
