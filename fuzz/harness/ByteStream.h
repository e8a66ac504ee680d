#pragma once
// The fuzz input read from the front, one field after the other, and its
// mirror for writing seeds. A field read past the end is zero (a short chunk
// is cut short), so every input, however short, is a complete run.
//
// Fields: Byte (1 byte), Word (2 bytes, little-endian), Long (4 bytes,
// little-endian), Chunk (a length byte and that many bytes), LongChunk (a
// length word and that many bytes).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace fuzz {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

    bool Empty() const { return at_ >= data_.size(); }
    std::span<const std::uint8_t> Rest() const { return data_.subspan(std::min(at_, data_.size())); }

    std::uint8_t Byte() { return Empty() ? 0 : data_[at_++]; }
    std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
    std::uint32_t Long() { return static_cast<std::uint32_t>(Word()) | (static_cast<std::uint32_t>(Word()) << 16); }
    std::span<const std::uint8_t> Bytes(std::size_t count) {
        const auto taken = Rest().first(std::min(count, Rest().size()));
        at_ += taken.size();
        return taken;
    }
    std::span<const std::uint8_t> Chunk() { return Bytes(Byte()); }
    std::span<const std::uint8_t> LongChunk() { return Bytes(Word()); }

private:
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
};

class ByteWriter {
public:
    ByteWriter& Byte(std::uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    ByteWriter& Word(std::uint16_t value) {
        return Byte(static_cast<std::uint8_t>(value & 0xFF)).Byte(static_cast<std::uint8_t>(value >> 8));
    }
    ByteWriter& Long(std::uint32_t value) {
        return Word(static_cast<std::uint16_t>(value & 0xFFFF)).Word(static_cast<std::uint16_t>(value >> 16));
    }
    ByteWriter& Bytes(std::span<const std::uint8_t> data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    ByteWriter& Text(std::string_view text) {
        for (const char c : text) Byte(static_cast<std::uint8_t>(c));
        return *this;
    }
    // Chunks longer than their length field can say are the writer's mistake: cut.
    ByteWriter& Chunk(std::span<const std::uint8_t> data) {
        const auto kept = data.first(std::min<std::size_t>(data.size(), 0xFF));
        return Byte(static_cast<std::uint8_t>(kept.size())).Bytes(kept);
    }
    ByteWriter& LongChunk(std::span<const std::uint8_t> data) {
        const auto kept = data.first(std::min<std::size_t>(data.size(), 0xFFFF));
        return Word(static_cast<std::uint16_t>(kept.size())).Bytes(kept);
    }

    const std::vector<std::uint8_t>& Data() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace fuzz
