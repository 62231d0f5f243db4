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
        return *instance_;
    }
    static T* getSingletonPtr() { return instance_; }

protected:
    SingLeton() {
        assert(instance_ == nullptr && "a second instance of a singleton");
        instance_ = static_cast<T*>(this);
    }
    ~SingLeton() {
        if (instance_ == static_cast<T*>(this)) instance_ = nullptr;
    }

private:
    static inline T* instance_ = nullptr;
};
