/*
 * Checks the code page functions in core/cp1251.h against glibc's iconv as the reference. Every
 * single byte must round-trip through UTF-8 and UTF-16. The _cp literal must convert at compile
 * time, and unmappable input must become '?'. Case-insensitive comparison must fold Cyrillic
 * letters as well as Latin ones.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include "core/cp1251.h"

using namespace nembra;

namespace {

// The C library's own converter is the reference for the code page.
std::string glibcToCp1251(const std::string& utf8) {
    iconv_t cd = iconv_open("CP1251", "UTF-8");
    // Each CP1251 character is one byte and each UTF-8 character at least one, so twice the input
    // size is ample.
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char* o = out.data();
    size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    EXPECT_NE(rc, size_t(-1)) << utf8;
    // outLeft is the unused tail of the buffer; dropping it leaves just the converted bytes.
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

TEST(Cp1251, EveryByteRoundTripsAndAgreesWithGlibc) {
    for (int b = 1; b < 256; ++b) {
        if (b == 0x98) continue;  // unassigned
        const std::string byte(1, static_cast<char>(b));
        // The UTF-8 form comes from this code's own table, and glibc converting it back to the
        // same byte checks that table against the reference.
        const std::string utf8 = cp1251ToUtf8(byte);
        EXPECT_EQ(glibcToCp1251(utf8), byte) << "byte " << b;
        EXPECT_EQ(utf8ToCp1251(utf8), byte) << "byte " << b;
        EXPECT_EQ(utf16ToCp1251(cp1251ToUtf16(byte)), byte) << "byte " << b;
    }
}

TEST(Cp1251, LiteralsAreConvertedAtCompileTime) {
    constexpr auto text = "Выход °"_cp;
    // static_assert proves the length is known at compile time: one byte per character, seven in
    // all.
    static_assert(text.size() == 7);
    EXPECT_EQ(std::string(text), "\xC2\xFB\xF5\xEE\xE4 \xB0");
}

TEST(Cp1251, UnknownCharactersBecomeQuestionMarks) {
    EXPECT_EQ(utf8ToCp1251("a\xE2\x9C\x93z"), "a?z");  // a check mark
    // A lone 0xFF byte can never start a UTF-8 sequence, so it gives a single '?'.
    EXPECT_EQ(utf8ToCp1251("\xFF"), "?");              // not UTF-8 at all
}

TEST(Cp1251, CaseFoldingCoversCyrillic) {
    struct Case {
        std::string a, b;
        bool equal;
    };
    const Case cases[] = {
        {"checkS", "CHECKS", true},
        {std::string("ТЕКУЩИЕ ёЁ"_cp), std::string("текущие ЁЁ"_cp), true},
        {std::string("ЇЄІЎ"_cp), std::string("їєіў"_cp), true},
        {"checkS ", "checkS", false},
        {std::string("а"_cp), "a", false},  // Cyrillic and Latin a differ
    };
    for (const auto& c : cases) EXPECT_EQ(equalsIgnoreCaseCp1251(c.a, c.b), c.equal) << c.a;
}
