#include "payload/PayloadImage.h"

#include "base/Products.h"
#include "base/RunFlags.h"
#include "host/ZQ_Resources.h"
#include "text/StringTable.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>

namespace {

// The file road starts from the failure flag alone; each failing step adds its code.
constexpr ResultCode fileRoadStarted = FromValue(0x80000000);

void ApplyHeader(PayloadImage& payload, const PayloadHeader& header) {
    payload.size = header.size;
    payload.sourceProductId = header.sourceProductId;
    payload.targetProductId = header.targetProductId;
    payload.spare1 = header.spare1;
    payload.flags = header.flags;
    payload.version = header.version;
    payload.spare2 = header.spare2;
    payload.spare3 = header.spare3;
}

// No embedded payload: matches any product, has no version and no run flags.
void ApplyPlaceholder(PayloadImage& payload) {
    payload.size = 0;
    payload.sourceProductId = AnyProductId;
    payload.targetProductId = AnyProductId;
    payload.spare1 = 0;
    payload.flags = 0;
    payload.version = NoVersion;
    payload.spare2 = 0;
    payload.spare3 = 0;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool LoadEmbeddedPayload(PayloadImage& payload, ZQ_Resources& resources) {
    const ResourceBytes resource = resources.Payload();
    if (resource.status != ResourceStatus::Ok) {
        // No resource is no embedded payload: a payload file then matches any
        // product, as it does behind the placeholder.
        ApplyPlaceholder(payload);
    }
    switch (resource.status) {
        case ResourceStatus::Ok: break;
        case ResourceStatus::NotFound: payload.result = ResultCode::ResourceNotFound; return false;
        case ResourceStatus::LoadFailed: payload.result = ResultCode::ResourceLoadFailed; return false;
        case ResourceStatus::LockFailed: payload.result = ResultCode::ResourceLockFailed; return false;
    }

    if (resource.bytes.size() < PayloadHeaderSize) {
        // Not even a header. A nonzero size sends start-up to the load-error
        // report instead of the file road.
        payload.result = ResultCode::ResourceLoadFailed;
        payload.size = 1;
        payload.data = nullptr;
        return false;
    }

    ApplyHeader(payload, ParsePayloadHeader(resource.bytes.first<PayloadHeaderSize>()));
    if (payload.flags == PlaceholderFlags) {
        ApplyPlaceholder(payload);
        return payload.result == ResultCode::Success;
    }

    const auto image = resource.bytes.subspan(PayloadHeaderSize);
    if (payload.size > image.size()) {
        // The header promises more bytes than the resource holds: the download
        // would read past it. Reported as a load error; no image is handed on.
        payload.result = ResultCode::ResourceLoadFailed;
        payload.data = nullptr;
        return false;
    }
    payload.data = image.data();
    return payload.result == ResultCode::Success;
}

namespace {

constexpr const char* tooLargeReason = "it is larger than 64 MiB";
static_assert(MaxPayloadFileBytes == 64u << 20, "the reason names the bound");

// The system's words for the errno a failing call left; `fallback` when it left none.
std::string SystemReason(int error, const char* fallback) {
    if (error == 0) return fallback;
    return std::strerror(error);
}

// A failed step: its code and the reason the user is told.
bool Fail(PayloadImage& payload, ResultCode result, std::string reason) {
    payload.result = result;
    payload.fileError = std::move(reason);
    return false;
}

// Only a regular file, and not one far larger than any controller's flash: a
// pipe or a device would block the run, or never end.
bool AcceptableFile(PayloadImage& payload) {
    std::error_code error;
    const std::filesystem::path path(payload.fileName);
    if (!std::filesystem::is_regular_file(path, error)) {
        // A name the system can't look up has its reason; one it can is something else than a file.
        return Fail(payload, ResultCode::FileOpenFailed, error ? error.message() : "it is not a regular file");
    }
    const std::uintmax_t fileSize = std::filesystem::file_size(path, error);
    if (!error && fileSize > MaxPayloadFileBytes) return Fail(payload, ResultCode::FileReadFailed, tooLargeReason);
    return true;
}

// The open file's length; 0 with the failure recorded when it can't be a payload.
std::uint32_t FileLength(PayloadImage& payload, std::FILE* file) {
    errno = 0;
    if (std::fseek(file, 0, SEEK_END) != 0) {
        Fail(payload, ResultCode::FileSeekFailed, SystemReason(errno, "its end could not be found"));
        return 0;
    }
    errno = 0;
    const long length = std::ftell(file);
    if (length < 0) {
        Fail(payload, ResultCode::FileSeekFailed, SystemReason(errno, "its length could not be read"));
        return 0;
    }
    if (length == 0) {
        Fail(payload, ResultCode::FileEmpty, "the file is empty");
        return 0;
    }
    if (static_cast<unsigned long>(length) > MaxPayloadFileBytes) {
        // Far more than any controller's flash holds: not read at all.
        Fail(payload, ResultCode::FileReadFailed, tooLargeReason);
        return 0;
    }
    return static_cast<std::uint32_t>(length);
}

// Reads the whole file into a buffer the record owns.
bool ReadImage(PayloadImage& payload, std::FILE* file) {
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[payload.size]);
    if (!buffer) return Fail(payload, ResultCode::OutOfMemory, "there is not enough memory to hold it");
    errno = 0;
    const std::size_t read = std::fread(buffer.get(), 1, payload.size, file);
    const int readError = errno;
    if (read == payload.size) {
        payload.ownedData = std::move(buffer);
        payload.data = payload.ownedData.get();
        payload.ownsData = true;
        payload.result = ResultCode::Success;
        payload.fileError.clear();
        return true;
    }
    if (std::ferror(file))
        return Fail(payload, ResultCode::FileReadFailed, SystemReason(readError, "it could not be read"));
    if (std::feof(file)) return Fail(payload, ResultCode::FileReadFailed, "it became shorter while it was read");
    // Neither: the file road's failure flag stays as the code.
    payload.fileError = "it could not be read";
    return false;
}

}  // namespace

bool LoadPayloadFile(PayloadImage& payload, bool silent, const FileChooser& choose) {
    if (payload.fileName.empty() && !silent) {
        OpenFileRequest request;
        request.title = std::string(LoadStringId(StringId::SelectFirmwareFile));
        if (auto chosen = choose ? choose(request) : std::nullopt) payload.fileName = std::move(*chosen);
    }
    if (payload.fileName.empty()) return false;

    // A payload file is an image alone: whatever a header without an image
    // said about products, version and flags does not apply to it.
    ApplyPlaceholder(payload);
    payload.result = fileRoadStarted;
    payload.fileError.clear();
    if (!AcceptableFile(payload)) return false;

    // errno is read right after each failing call, before anything else can change it.
    errno = 0;
    FileHandle file(std::fopen(payload.fileName.c_str(), "rb"));
    if (!file) return Fail(payload, ResultCode::FileOpenFailed, SystemReason(errno, "it could not be opened"));
    const std::uint32_t length = FileLength(payload, file.get());
    if (length == 0) return false;
    payload.size = length;
    errno = 0;
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) {
        return Fail(payload, ResultCode::FileSeekFailed, SystemReason(errno, "its start could not be found"));
    }
    return ReadImage(payload, file.get());
}
