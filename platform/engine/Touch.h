/*
 * Keeps one finger's id with its start, previous and current points. Each moveTo shifts the
 * current point into the previous one, so getDelta covers just the latest move and is zero before
 * the first.
 */
#pragma once

#include "platform/engine/Types.h"

namespace velmora::engine {

// One finger, in world (design) coordinates.
class Touch {
public:
    Touch(int id, Vec2 location) : id_(id), location_(location), previous_(location), start_(location) {}

    int getID() const { return id_; }
    Vec2 getLocation() const { return location_; }
    Vec2 getPreviousLocation() const { return previous_; }
    Vec2 getStartLocation() const { return start_; }
    Vec2 getDelta() const { return location_ - previous_; }
    void moveTo(Vec2 location) { previous_ = location_; location_ = location; }

private:
    int id_;
    Vec2 location_;
    Vec2 previous_;
    Vec2 start_;
};

}  // namespace velmora::engine
