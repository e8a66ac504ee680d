/*
 * Hashes a byte string with SHA-256 through the system's CNG API and gives the digest as
 * lower-case hex. Sha256Hash opens the provider and one hash object when constructed, keeping a
 * null handle for any step that fails, so Add and Finish report failure rather than use a missing
 * handle; its destructor closes whatever was opened.
 */
#include "win32/WindowsSha256.h"

#include "base/HexText.h"

#include "win32/WindowsApi.h"

#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Success and informational statuses are the nonnegative ones.
bool Succeeded(NTSTATUS status) { return status >= 0; }

// The algorithm provider and one hash object, closed again in any case.
class Sha256Hash {
public:
    Sha256Hash() {
        if (!Succeeded(BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
            algorithm_ = nullptr;
            return;
        }
        // If the hash cannot be made, the provider stays open and the destructor closes it.
        if (!Succeeded(BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0))) hash_ = nullptr;
    }
    ~Sha256Hash() {
        if (hash_) BCryptDestroyHash(hash_);
        if (algorithm_) BCryptCloseAlgorithmProvider(algorithm_, 0);
    }
    Sha256Hash(const Sha256Hash&) = delete;
    Sha256Hash& operator=(const Sha256Hash&) = delete;

    bool Add(std::span<const std::uint8_t> bytes) {
        if (!hash_) return false;
        // BCryptHashData takes a ULONG length: feed it in pieces that fit.
        while (!bytes.empty()) {
            // With a 64-bit size_t, 2^32 + 10 bytes go in as 2^32 - 1 bytes, then 11.
            const std::size_t piece = std::min<std::size_t>(bytes.size(), std::numeric_limits<ULONG>::max());
            if (!Succeeded(BCryptHashData(hash_, const_cast<PUCHAR>(bytes.data()), static_cast<ULONG>(piece), 0))) {
                return false;
            }
            bytes = bytes.subspan(piece);
        }
        return true;
    }
    bool Finish(std::array<std::uint8_t, 32>& digest) {
        // The digest array is exactly SHA-256's 32-byte output.
        return hash_ && Succeeded(BCryptFinishHash(hash_, digest.data(), static_cast<ULONG>(digest.size()), 0));
    }

private:
    BCRYPT_ALG_HANDLE algorithm_ = nullptr;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
};

}  // namespace

std::string WindowsSha256Hex(std::span<const std::uint8_t> bytes) {
    Sha256Hash hash;
    std::array<std::uint8_t, 32> digest{};
    // An empty span adds nothing and gives the digest of empty input; any failure gives "".
    if (!hash.Add(bytes) || !hash.Finish(digest)) return {};
    return LowerHex(digest);
}
