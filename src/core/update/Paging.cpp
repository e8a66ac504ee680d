/*
 * Counts round up in 64 bits, so imageSize plus pageSize - 1 cannot wrap; only the last page
 * shrinks.
 */
#include "update/Paging.h"

std::uint64_t PageCount(std::uint32_t imageSize, std::uint32_t pageSize) {
    if (pageSize == 0) return 0;
    return (static_cast<std::uint64_t>(imageSize) + pageSize - 1) / pageSize;
}

PagePieces PiecesOfPage(std::uint32_t imageSize, std::uint32_t pageSize, std::uint32_t page) {
    if (pageSize == 0) return {};
    const std::uint32_t remainder = imageSize % pageSize;
    if (remainder == 0 || page + 1 != PageCount(imageSize, pageSize)) return {pageSize / PieceSize, 0, false};
    // Example: imageSize 300, pageSize 128 gives remainder 44, so page 2 is one piece of 44 bytes,
    // marked partial.
    return {(remainder + PieceSize - 1) / PieceSize, remainder % PieceSize, true};
}
