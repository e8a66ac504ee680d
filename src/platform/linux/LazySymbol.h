#pragma once
// A function of a shared library that is loaded only when first asked for, so
// that a run which never needs it maps none of the library or of what it pulls
// in. The library stays loaded for the rest of the process.

#include <dlfcn.h>

// `Function` is the function's type (decltype of its declaration); null when
// the library or the function is not there.
template <typename Function>
Function* LazySymbol(const char* library, const char* name) {
    void* const handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    return reinterpret_cast<Function*>(dlsym(handle, name));
}
