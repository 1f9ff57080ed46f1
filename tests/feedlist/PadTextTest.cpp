/*
 * Checks PadText against a table of cases. Text longer than the width is cut, and shorter text is
 * filled to the width with the first character of the fill, or a space when the fill is empty. The
 * mode is matched trimmed and in any case, and an unknown or empty mode pads right. A negative
 * width, or one beyond 16 bits, gives an empty result.
 */
#include "feedlist/PadText.h"

#include <gtest/gtest.h>

namespace zeft {
namespace {

TEST(PadText, FitsTextToWidth) {
    struct Case {
        const char* name;
        QString text;
        int width;
        QString fill;
        QString mode;
        QString expected;
    };
    const Case cases[] = {
        {"longer text is cut", "abc", 2, "*", "PAD_LEFT", "ab"},
        {"exact width unchanged", "abc", 3, "*", "PAD_CENTER", "abc"},
        {"left", "7", 3, " ", "PAD_LEFT", "  7"},
        {"right", "NEWS", 8, " ", "PAD_RIGHT", "NEWS    "},
        {"centre, odd fill to the right", "abc", 6, "-+", " pad_center ", "-abc--"},
        {"centre, even gap", "ab", 6, "-", "PAD_CENTER", "--ab--"},
        {"unknown mode pads right", "ab", 4, "-", "MIDDLE", "ab--"},
        {"empty mode pads right", "ab", 4, "-", "", "ab--"},
        {"empty fill is a space", "ab", 4, "", "PAD_LEFT", "  ab"},
        {"width 0", "ab", 0, " ", "PAD_LEFT", ""},
        {"negative width fails", "ab", -1, " ", "PAD_LEFT", ""},
        {"negative width, empty text", "", -3, " ", "PAD_RIGHT", ""},
        {"width beyond 16 bits fails", "ab", 40000, " ", "PAD_RIGHT", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PadText(c.text, c.width, c.fill, c.mode), c.expected) << c.name;
}

} // namespace
} // namespace zeft
