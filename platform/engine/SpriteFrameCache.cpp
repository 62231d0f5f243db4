/*
 * Reads property-list sheets into named sprite frames and hands them out by name. The public add
 * methods differ in where the plist and the texture come from, but they all finish in addFrames,
 * which understands the four layouts. frames_ holds the frames themselves, and framesBySheet_
 * remembers which names each sheet brought, which serves both the already-loaded check and removal
 * by sheet. A failed add leaves its message in lastError_ when the sheet or its texture could not
 * be read.
 */
#include "platform/engine/SpriteFrameCache.h"

#include "platform/engine/FileUtils.h"
#include "platform/engine/Plist.h"
#include "platform/engine/TextureCache.h"

#include <cstdio>
#include <cstdlib>

namespace velmora::engine {

namespace {
// "{{x,y},{w,h}}" or "{x,y}": the numbers in order.
std::vector<float> numbers(const std::string& s) {
    std::vector<float> out;
    // Anything that cannot start a number is skipped, so braces, commas and spaces need no parsing
    // of their own: "{{2,3},{40,50}}" gives 2, 3, 40, 50.
    const char* p = s.c_str();
    while (*p) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            out.push_back(std::strtof(p, &end));
            // A lone sign or dot converts to nothing and leaves end at p; without this stop the
            // loop would never advance.
            if (end == p) break;
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

bool rectFrom(const Value& v, Rect& r) {
    auto n = numbers(v.asString());
    // The count is checked before writing, so r keeps its value when the text is malformed.
    if (n.size() != 4) return false;
    r = Rect(n[0], n[1], n[2], n[3]);
    return true;
}

bool pairFrom(const Value& v, float& a, float& b) {
    auto n = numbers(v.asString());
    if (n.size() != 2) return false;
    a = n[0];
    b = n[1];
    return true;
}

const Value* get(const ValueMap& m, const char* key) {
    auto it = m.find(key);
    // The pointer refers into the map, so it is usable while that entry exists.
    return it == m.end() ? nullptr : &it->second;
}

std::string directoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    // The slash is kept so that a file name can be appended directly: "ui/a.plist" gives "ui/". A
    // path without a slash gives an empty string.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
}  // namespace

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    // The check uses the name exactly as passed in. The overloads that take a texture have no such
    // check; they read the sheet again and replace its frames.
    if (isSpriteFramesWithFileLoaded(plist)) return true;
    std::string full = FileUtils::getInstance()->fullPathForFilename(plist);
    PlistResult r = readPlistFile(plist);
    if (!r.ok()) {
        lastError_ = r.error;
        std::fprintf(stderr, "engine: %s\n", lastError_.c_str());
        return false;
    }
    std::string textureName;
    if (const Value* meta = get(r.dictionary, "metadata")) {
        const ValueMap& m = meta->asValueMap();
        // realTextureFileName wins, and textureFileName is tried when the first is absent or
        // empty.
        if (const Value* t = get(m, "realTextureFileName")) textureName = t->asString();
        if (textureName.empty())
            if (const Value* t = get(m, "textureFileName")) textureName = t->asString();
    }
    std::string texturePath;
    if (!textureName.empty()) {
        texturePath = directoryOf(full) + textureName;
    } else {
        // With no texture named in the metadata, the extension is swapped: "ui/a.plist" leads to
        // "ui/a.png".
        texturePath = full;
        auto dot = texturePath.rfind('.');
        if (dot != std::string::npos) texturePath.erase(dot);
        texturePath += ".png";
    }
    Texture2D* texture = TextureCache::getInstance()->addImage(texturePath);
    if (!texture) {
        lastError_ = plist + ": cannot load its texture " + texturePath;
        std::fprintf(stderr, "engine: %s\n", lastError_.c_str());
        return false;
    }
    return addFrames(r.dictionary, texture, plist);
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile) {
    Texture2D* texture = TextureCache::getInstance()->addImage(textureFile);
    if (!texture) {
        lastError_ = plist + ": cannot load its texture " + textureFile;
        std::fprintf(stderr, "engine: %s\n", lastError_.c_str());
        return false;
    }
    return addSpriteFramesWithFile(plist, texture);
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, Texture2D* texture) {
    if (!texture) return false;
    PlistResult r = readPlistFile(plist);
    if (!r.ok()) {
        lastError_ = r.error;
        std::fprintf(stderr, "engine: %s\n", lastError_.c_str());
        return false;
    }
    return addFrames(r.dictionary, texture, plist);
}

bool SpriteFrameCache::addSpriteFramesWithFileContent(const std::string& content, Texture2D* texture) {
    if (!texture) return false;
    PlistResult r = readPlist(content);
    if (!r.ok()) {
        lastError_ = r.error;
        std::fprintf(stderr, "engine: sprite sheet: %s\n", lastError_.c_str());
        return false;
    }
    // The empty sheet name keeps these frames out of framesBySheet_, so they cannot be removed by
    // sheet and no sheet counts as loaded.
    return addFrames(r.dictionary, texture, {});
}

bool SpriteFrameCache::addFrames(const ValueMap& dict, Texture2D* texture, const std::string& sheet) {
    const Value* framesValue = get(dict, "frames");
    if (!framesValue || framesValue->getType() != Value::Type::MAP) {
        lastError_ = sheet + ": no \"frames\" dictionary";
        std::fprintf(stderr, "engine: %s\n", lastError_.c_str());
        return false;
    }
    // A sheet without metadata or without a format entry is read as format 0.
    int format = 0;
    if (const Value* meta = get(dict, "metadata"))
        if (const Value* f = get(meta->asValueMap(), "format")) format = f->asInt();
    if (format < 0 || format > 3) {
        lastError_ = sheet + ": unsupported sheet format " + std::to_string(format);
        std::fprintf(stderr, "engine: %s\n", lastError_.c_str());
        return false;
    }

    // Frames are collected here first and published after the whole sheet has parsed, so one
    // malformed frame leaves the cache as it was.
    std::map<std::string, RefPtr<SpriteFrame>> parsed;
    for (const auto& [name, v] : framesValue->asValueMap()) {
        const ValueMap& f = v.asValueMap();
        Rect rect;
        bool rotated = false;
        Vec2 offset;
        Size original;
        bool ok = true;
        if (format == 0) {
            // Absent keys read as 0, which suits the optional offsets and original size. Width and
            // height are required, so their presence is tested separately below.
            auto num = [&](const char* k) { const Value* x = get(f, k); return x ? x->asFloat() : 0.0f; };
            rect = Rect(num("x"), num("y"), num("width"), num("height"));
            offset = Vec2(num("offsetX"), num("offsetY"));
            // A missing original size ends up as 0 x 0, which SpriteFrame::create replaces with
            // the rect's own size.
            original = Size(std::abs(num("originalWidth")), std::abs(num("originalHeight")));
            ok = get(f, "width") && get(f, "height");
        } else if (format == 1 || format == 2) {
            const Value* frame = get(f, "frame");
            ok = frame && rectFrom(*frame, rect);
            if (format == 2)
                if (const Value* r = get(f, "rotated")) rotated = r->asBool();
            // An absent offset or source size is accepted, but one that is present must hold
            // exactly two numbers or the frame is rejected.
            if (const Value* o = get(f, "offset")) ok = ok && pairFrom(*o, offset.x, offset.y);
            if (const Value* s = get(f, "sourceSize")) ok = ok && pairFrom(*s, original.width, original.height);
        } else {
            const Value* size = get(f, "spriteSize");
            const Value* texRect = get(f, "textureRect");
            ok = texRect && rectFrom(*texRect, rect);
            // spriteSize, when given, overrides the size in textureRect: a rect of {{0,0},{40,30}}
            // with spriteSize {30,40} becomes 30 x 40 at the same origin.
            if (ok && size) {
                float w = 0, h = 0;
                ok = pairFrom(*size, w, h);
                rect.size = Size(w, h);
            }
            if (const Value* r = get(f, "textureRotated")) rotated = r->asBool();
            if (const Value* o = get(f, "spriteOffset")) ok = ok && pairFrom(*o, offset.x, offset.y);
            if (const Value* s = get(f, "spriteSourceSize")) ok = ok && pairFrom(*s, original.width, original.height);
        }
        // Zero sizes pass; negative ones fail the whole sheet, not just this frame.
        if (!ok || rect.size.width < 0 || rect.size.height < 0) {
            lastError_ = sheet + ": frame \"" + name + "\" is malformed";
            std::fprintf(stderr, "engine: %s\n", lastError_.c_str());
            return false;
        }
        parsed[name] = SpriteFrame::create(texture, rect, rotated, offset, original);
        // Aliases share the one frame object, so looking up either name gives the same pointer.
        if (format == 3)
            if (const Value* aliases = get(f, "aliases"))
                for (const Value& a : aliases->asValueVector()) parsed[a.asString()] = parsed[name];
    }
    for (auto& [name, frame] : parsed) {
        // A frame already cached under this name is replaced, whichever sheet it came from.
        frames_[name] = frame;
        if (!sheet.empty()) framesBySheet_[sheet].insert(name);
    }
    // Indexing creates the entry even when the sheet holds no frames, so an empty sheet still
    // counts as loaded.
    if (!sheet.empty()) framesBySheet_[sheet];
    return true;
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
    return framesBySheet_.count(plist) != 0;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (frame) frames_[name] = frame;
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = frames_.find(name);
    // The pointer is borrowed: the cache keeps its own reference, and a caller that outlives the
    // entry needs one too.
    return it == frames_.end() ? nullptr : it->second.get();
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) { frames_.erase(name); }

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    auto it = framesBySheet_.find(plist);
    if (it == framesBySheet_.end()) return;
    // Erasing a name that is already gone does nothing, so frames removed singly beforehand cause
    // no trouble here.
    for (const auto& name : it->second) frames_.erase(name);
    framesBySheet_.erase(it);
}

void SpriteFrameCache::removeSpriteFrames() {
    frames_.clear();
    framesBySheet_.clear();
}

void SpriteFrameCache::reset() {
    removeSpriteFrames();
    lastError_.clear();
}

}  // namespace velmora::engine
