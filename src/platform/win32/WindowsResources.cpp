/*
 * Finds, loads and locks a resource of a module and returns its bytes with a status naming the
 * first step that failed. The constructor takes the program's own module when given null; Payload
 * and VersionBlock differ only in the name and type they look up.
 */
#include "win32/WindowsResources.h"

#include "win32/WindowsApi.h"

namespace {

ResourceBytes Locate(HMODULE module, LPCSTR name, LPCSTR type) {
    HRSRC found = FindResourceA(module, name, type);
    if (!found) return {ResourceStatus::NotFound, {}};
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded) return {ResourceStatus::LoadFailed, {}};
    const void* locked = LockResource(loaded);
    if (!locked) return {ResourceStatus::LockFailed, {}};
    // A resource stays mapped for the life of its module.
    const DWORD size = SizeofResource(module, found);
    // The bytes are returned where the module holds them, not copied.
    return {ResourceStatus::Ok, {static_cast<const std::uint8_t*>(locked), size}};
}

}  // namespace

WindowsResources::WindowsResources(void* module)
    : module_(module ? module : static_cast<void*>(GetModuleHandleA(nullptr))) {}

ResourceBytes WindowsResources::Payload() {
    return Locate(static_cast<HMODULE>(module_), MAKEINTRESOURCEA(FirmwareResourceId), FirmwareResourceType);
}

ResourceBytes WindowsResources::VersionBlock() {
    return Locate(static_cast<HMODULE>(module_), MAKEINTRESOURCEA(VersionResourceId), MAKEINTRESOURCEA(16));
}

// The calling thread's last error, meaningful only right after a failing step on that thread.
std::uint32_t WindowsResources::LastSystemError() { return GetLastError(); }
