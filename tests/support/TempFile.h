#pragma once
// A file in the temporary directory with the given bytes, removed again at the end of the test.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

class TempFile {
public:
    explicit TempFile(const std::vector<std::uint8_t>& bytes) : path_(UniquePath()) {
        std::ofstream out(path_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    std::string Path() const { return path_.string(); }
    // The path relative to the working directory: a command line takes no
    // name that begins with "/", since such a token is a switch.
    std::string RelativePath() const { return std::filesystem::relative(path_).string(); }
    // A name in the same directory that no file has.
    static std::string MissingPath() { return UniquePath().string(); }

private:
    static std::filesystem::path UniquePath() {
        static const unsigned run = std::random_device{}();
        static std::atomic<int> counter{0};
        return std::filesystem::temp_directory_path() /
               ("zq_test_" + std::to_string(run) + "_" + std::to_string(counter++) + ".bin");
    }

    std::filesystem::path path_;
};
