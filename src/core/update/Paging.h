#pragma once
// How an image is cut into pages, and a page into the 64-byte pieces that
// WritePage carries.

#include <cstdint>

inline constexpr std::uint32_t PieceSize = 64;

// Pages of `pageSize` bytes that hold `imageSize` bytes (the last may be partial).
std::uint64_t PageCount(std::uint32_t imageSize, std::uint32_t pageSize);

struct PagePieces {
    std::uint32_t pieces = 0;       // WritePage transfers
    std::uint32_t shortLength = 0;  // length of the last piece when it is short, else 0
    bool partial = false;           // the image ends inside this page
};

// The pieces of page `page` of the image.
PagePieces PiecesOfPage(std::uint32_t imageSize, std::uint32_t pageSize, std::uint32_t page);
