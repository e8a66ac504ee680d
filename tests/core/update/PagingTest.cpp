// How an image is cut into pages and pieces: the last page of an image that
// does not fill it is partial, and its last piece may be short.

#include "update/Paging.h"

#include <gtest/gtest.h>

namespace {

struct PageCase {
    std::uint32_t imageSize;
    std::uint32_t pageSize;
    std::uint32_t page;
    std::uint64_t pages;
    std::uint32_t pieces;
    std::uint32_t shortLength;
    bool partial;
};

TEST(Paging, PagesAndPieces) {
    const PageCase cases[] = {
        {2048, 1024, 0, 2, 16, 0, false},                                    // whole pages
        {2048, 1024, 1, 2, 16, 0, false}, {2100, 1024, 1, 3, 16, 0, false},  // a page before the partial one is whole
        {2100, 1024, 2, 3, 1, 52, true},                                     // 52 bytes: one short piece
        {2112, 1024, 2, 3, 1, 0, true},    // 64 bytes: one whole piece, still a partial page
        {1000, 1024, 0, 1, 16, 40, true},  // smaller than a page
        {192, 64, 2, 3, 1, 0, false},      // 64-byte pages: one piece each
        {0, 1024, 0, 0, 16, 0, false},     // no image, no pages
        {1024, 0, 0, 0, 0, 0, false},      // no page size: nothing to cut
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.imageSize << " bytes, pages of " << c.pageSize << ", page " << c.page);
        EXPECT_EQ(PageCount(c.imageSize, c.pageSize), c.pages);
        const PagePieces cut = PiecesOfPage(c.imageSize, c.pageSize, c.page);
        EXPECT_EQ(cut.pieces, c.pieces);
        EXPECT_EQ(cut.shortLength, c.shortLength);
        EXPECT_EQ(cut.partial, c.partial);
    }
}

// The page limit is checked on this count: it must not wrap for the largest images.
TEST(Paging, CountDoesNotWrap) {
    EXPECT_EQ(PageCount(0xFFFFFFFFu, 64), 0x4000000u);
    EXPECT_EQ(PageCount(0xFFFFFFFFu, 0xFFFFFFFFu), 1u);
}

}  // namespace
