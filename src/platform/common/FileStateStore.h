#pragma once
// The state store on disk: one file in a folder made on first write. A write
// goes to a temporary file beside it, is flushed to the disk and renamed over
// the old one, so a crash leaves either the old text or the new.

#include "host/ZQ_StateStore.h"

#include <filesystem>
#include <memory>

class FileStateStore final : public ZQ_StateStore {
public:
    FileStateStore(std::filesystem::path folder, std::string fileName);

    std::string Where() const override;
    StateRead Read() override;
    bool Write(std::string_view text, std::string& error) override;
    bool Remove(std::string& error) override;
    bool SetAside(std::string& movedTo, std::string& error) override;

private:
    std::filesystem::path folder_;
    std::filesystem::path file_;
};

// A store in `folder`, or one in memory when the folder is empty.
std::unique_ptr<ZQ_StateStore> OpenStateStore(const std::filesystem::path& folder);
