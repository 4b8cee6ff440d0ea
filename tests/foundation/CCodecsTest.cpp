#include "foundation/CCodecs.h"
#include "foundation/CConfigStore.h"

#include <gtest/gtest.h>

#include <cctype>

TEST(Crc32Register, IsTheUncomplementedZlibCrc)
{
    struct Row {
        std::string bytes;
        std::uint32_t reg;
    };
    const Row rows[] = {
        {"", 0xFFFFFFFFu},
        {"abc", 0xCADBBE3Du},        // usual CRC-32 0x352441C2
        {"123456789", 0x340BC6D9u},  // check value 0xCBF43926
        {"The quick brown fox jumps over the lazy dog", 0xBEB05CC6u},
        {std::string("\0\xff", 2), 0x9324028Du},  // bytes are unsigned, zero included
    };
    for (const Row& r : rows)
        EXPECT_EQ(CCodecs::Crc32Register(r.bytes.data(), r.bytes.size()), r.reg) << r.bytes;
}

TEST(DeriveKeyText, IsEightUpperCaseHexDigitsAndStable)
{
    auto isKeyText = [](const std::string& t) {
        if (t.size() != 8)
            return false;
        for (char c : t)
            if (!std::isxdigit(static_cast<unsigned char>(c)) || std::islower(static_cast<unsigned char>(c)))
                return false;
        return true;
    };
    // Stored files depend on this value staying the same on every machine.
    EXPECT_EQ(CCodecs::DeriveKeyText(CConfigStore::DefaultPassphrase()), "C3A5D283");
    EXPECT_EQ(CCodecs::DeriveKeyText("abc"), "CADBBE3D");
    for (const char* p : {"x", "9a3c5d70-e2b4-41f8-a6c9-d05b38e7f214", "a much longer passphrase than usual"})
        EXPECT_TRUE(isKeyText(CCodecs::DeriveKeyText(p))) << p;
    // Passphrases count by their first 254 bytes.
    const std::string longOne(254, 'p');
    EXPECT_EQ(CCodecs::DeriveKeyText(longOne + "tail"), CCodecs::DeriveKeyText(longOne));
    // An empty passphrase stands for a fresh GUID each time.
    const std::string a = CCodecs::DeriveKeyText(""), b = CCodecs::DeriveKeyText("");
    EXPECT_TRUE(isKeyText(a) && isKeyText(b));
    EXPECT_NE(a, b);
}

TEST(Base64, EncodesTheRfcVectorsAndDecodesThemBack)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(CCodecs::Base64Encode(v.first), v.second) << v.first;
        EXPECT_EQ(CCodecs::Base64Decode(v.second), v.first) << v.second;
    }
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    EXPECT_EQ(CCodecs::Base64Decode(CCodecs::Base64Encode(all)), all);
}

TEST(Base64, BreaksTheLineAfterEverySeventyTwoCharacters)
{
    struct Row {
        size_t bytes;
        std::vector<size_t> breaks;  // positions of the line feeds in the text
        size_t length;
    };
    const Row rows[] = {
        {53, {}, 72},            // 72 characters with padding: no break at the end
        {54, {}, 72},            // exactly 72: no trailing break
        {55, {72}, 77},          // the padding follows on the next line
        {100, {72}, 137},        // 136 characters, one break after the 72nd
        {216, {72, 145, 218}, 291},
    };
    for (const Row& r : rows) {
        const std::string text = CCodecs::Base64Encode(std::string(r.bytes, '\x5a'));
        std::vector<size_t> breaks;
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n')
                breaks.push_back(i);
        EXPECT_EQ(breaks, r.breaks) << r.bytes << " bytes";
        EXPECT_EQ(text.size(), r.length) << r.bytes << " bytes";
        EXPECT_EQ(CCodecs::Base64Decode(text), std::string(r.bytes, '\x5a')) << r.bytes << " bytes";
    }
}

TEST(Base64, DecodesLenientlyAndRejectsForeignCharacters)
{
    struct Row {
        const char* label;
        std::string text;
        std::string bytes;
    };
    const Row rows[] = {
        {"missing padding is added", "Zg", "f"},
        {"line feed inside", "Zm9v\nYg==", "foob"},
        {"blanks, tabs and CR LF anywhere", " Z m\t9v\r\nYmFy ", "foobar"},
        {"only padding", "====", ""},
        {"hash sign", "#", ""},
        {"hash sign after valid text", "Zm9vYmFy#", ""},
        {"url-safe alphabet is foreign", "Zm9v-_==", ""},
        {"high byte", "Zm9v\x80\x80==", ""},
        {"zero byte", std::string("Zm9v\0AAA", 8), ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CCodecs::Base64Decode(r.text), r.bytes) << r.label;
}
