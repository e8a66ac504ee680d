#pragma once
// Object creation that reports a lack of memory as null instead of throwing,
// so that the core's callers see it as an ordinary failure: the object's own
// allocation and any its constructor makes.

#include <memory>
#include <new>
#include <utility>

template <class T, class... Args>
std::unique_ptr<T> MakeNoThrow(Args&&... args) {
    try {
        return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
