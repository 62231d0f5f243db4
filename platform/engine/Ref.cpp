#include "platform/engine/Ref.h"

#include <cassert>
#include <vector>

namespace velmora::engine {

namespace {
std::vector<Ref*>& pool() {
    static std::vector<Ref*> objects;
    return objects;
}
}  // namespace

void Ref::release() {
    assert(refs_ > 0);
    if (--refs_ == 0) delete this;
}

Ref* Ref::autorelease() {
    pool().push_back(this);
    return this;
}

void drainReleasePool() {
    // Freeing an object may autorelease others; keep going until nothing is left.
    auto& objects = pool();
    while (!objects.empty()) {
        std::vector<Ref*> batch;
        batch.swap(objects);
        for (Ref* r : batch) r->release();
    }
}

std::size_t releasePoolSize() { return pool().size(); }

}  // namespace velmora::engine
