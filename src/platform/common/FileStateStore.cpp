/*
 * Keeps one state text file on disk and replaces it whole. Write makes the folder, writes a ".new"
 * sibling, flushes it to the disk and renames it over the file, removing the sibling on any
 * failure. Read treats a missing file as the default empty result and reads at most MaxReadBytes +
 * 1 bytes. SetAside moves the file to a ".damaged" sibling with the same replacing rename.
 * OpenStateStore picks this store or a memory one by whether a folder is given.
 */
#include "common/FileStateStore.h"

#include "common/StateFolder.h"
#include "host/MemoryStateStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Larger files are not ours: they are read as far as this and then refused.
constexpr std::uintmax_t MaxReadBytes = 4u << 20;

std::string SystemText(int code) { return std::generic_category().message(code); }

struct FileCloser {
    // Closing is only cleanup; Write checks its data through FlushToDisk before the handle closes.
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// fflush moves the C library's buffer to the system, and _commit or fsync then forces it to the
// disk. Both are needed so that a later rename can't expose a partial file after a crash.
bool FlushToDisk(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return ::fsync(::fileno(file)) == 0;
#endif
}

// Windows's narrow file calls take the ANSI code page, which path::string()
// does not give: there the wide name is passed, so that a folder such as the
// profile of a user whose name is not ASCII works.
std::FILE* CreateForWriting(const std::filesystem::path& file) {
#ifdef _WIN32
    // "wb" truncates any ".new" left by an earlier failed write.
    return _wfopen(file.c_str(), L"wb");
#else
    return std::fopen(file.c_str(), "wb");
#endif
}

bool ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
#ifdef _WIN32
    // REPLACE_EXISTING makes the move replace the target; WRITE_THROUGH returns only once the move
    // is on the disk.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    const DWORD code = GetLastError();  // before anything else can change it
    error = "cannot rename " + from.string() + " (error " + std::to_string(code) + ")";
    return false;
#else
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        error = "cannot rename " + from.string() + ": " + SystemText(errno);
        return false;
    }
    // The rename itself reaches the disk with the folder's entry.
    const int folder = ::open(to.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // If the folder can't be opened, the rename has still been done, so the call reports success.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
#endif
}

}  // namespace

// folder_ is declared before file_, so it is initialised first and file_ is built from the
// moved-in value.
FileStateStore::FileStateStore(std::filesystem::path folder, std::string fileName)
    : folder_(std::move(folder)), file_(folder_ / fileName) {}

std::string FileStateStore::Where() const { return file_.string(); }

StateRead FileStateStore::Read() {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file_, ec);
    // Checked before ec, so a missing file gives the default result, not a failure.
    if (status.type() == std::filesystem::file_type::not_found) return {};
    if (ec) return {StateRead::Status::Failed, {}, ec.message()};
    if (status.type() != std::filesystem::file_type::regular) {
        return {StateRead::Status::Failed, {}, "not a regular file"};
    }
    std::ifstream in(file_, std::ios::binary);
    if (!in) return {StateRead::Status::Failed, {}, SystemText(errno)};
    // One byte beyond the limit: a 4 MiB file reads whole as 4194304 bytes, while a larger one
    // yields 4194305 bytes.
    std::string text(MaxReadBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A short read sets eof and fail as expected; only bad() is an error.
    if (in.bad()) return {StateRead::Status::Failed, {}, "read error"};
    text.resize(static_cast<std::size_t>(in.gcount()));
    return {StateRead::Status::Ok, std::move(text), {}};
}

bool FileStateStore::Write(std::string_view text, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec) {
        error = "cannot make " + folder_.string() + ": " + ec.message();
        return false;
    }
    // The temporary sits in the same folder, so the rename stays within one file system.
    std::filesystem::path temporary = file_;
    temporary += ".new";
    {
        std::unique_ptr<std::FILE, FileCloser> out(CreateForWriting(temporary));
        if (!out) {
            error = "cannot create " + temporary.string() + ": " + SystemText(errno);
            return false;
        }
        if (std::fwrite(text.data(), 1, text.size(), out.get()) != text.size() || !FlushToDisk(out.get())) {
            error = "cannot write " + temporary.string() + ": " + SystemText(errno);
            // The handle is closed before the temporary is removed.
            out.reset();
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    // The old file is untouched when the rename fails; only the temporary is removed.
    if (!ReplaceFile(temporary, file_, error)) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

bool FileStateStore::Remove(std::string& error) {
    std::error_code ec;
    // Removing a file that isn't there sets no error, so a missing file counts as removed.
    std::filesystem::remove(file_, ec);
    if (ec) {
        error = "cannot remove it: " + ec.message();
        return false;
    }
    return true;
}

bool FileStateStore::SetAside(std::string& movedTo, std::string& error) {
    std::filesystem::path aside = file_;
    aside += ".damaged";
    // An older ".damaged" file is replaced.
    if (!ReplaceFile(file_, aside, error)) return false;
    movedTo = aside.string();
    return true;
}

std::unique_ptr<ZQ_StateStore> OpenStateStore(const std::filesystem::path& folder) {
    // An empty folder gives a memory store, whose state lasts only for the process.
    if (folder.empty()) return std::make_unique<MemoryStateStore>();
    return std::make_unique<FileStateStore>(folder, StateJournalFileName);
}
