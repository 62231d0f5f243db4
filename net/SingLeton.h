#pragma once
// One instance per class: the constructor registers it, the destructor forgets it.

#include <cassert>

template <typename T>
class SingLeton {
public:
    SingLeton(const SingLeton&) = delete;
    SingLeton& operator=(const SingLeton&) = delete;

    static T& getSingleton() {
        assert(instance_ != nullptr);
        return *static_cast<T*>(instance_);
    }
    static T* getSingletonPtr() { return static_cast<T*>(instance_); }

protected:
    // The base is registered, not the class: while this runs the object is not a T yet.
    SingLeton() {
        assert(instance_ == nullptr && "a second instance of a singleton");
        instance_ = this;
    }
    ~SingLeton() {
        if (instance_ == this) instance_ = nullptr;
    }

private:
    static inline SingLeton* instance_ = nullptr;
};
