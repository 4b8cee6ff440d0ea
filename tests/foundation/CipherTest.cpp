/*
 * Pins down how Cipher behaves through its three calls: CipherKey makes the key from a key text,
 * EncryptValue gives Base64 text, and DecryptValue takes that text back. The tests share one key
 * text, derived from the default passphrase. Fixed expected strings stand beside the round trips,
 * because a change made alike in both directions would still pass a round trip while stored files
 * became unreadable.
 */
#include "foundation/CCodecs.h"
#include "foundation/CConfigStore.h"
#include "foundation/Cipher.h"

#include <gtest/gtest.h>

namespace {

const std::string& DefaultKeyText()
{
    // Derived on the first call only; later calls return a reference to the same string.
    static const std::string keyText = CCodecs::DeriveKeyText(CConfigStore::DefaultPassphrase());
    return keyText;
}

}  // namespace

TEST(Cipher, DefaultPassphraseGivesAnAes128Key)
{
    EXPECT_EQ(Cipher::CipherKey(DefaultKeyText()).size(), 16u);
    // The last eight digits are the bitwise complement of the first eight, so the key reaches 16
    // characters only if both halves print in full.
    EXPECT_EQ(Cipher::CipherKey(DefaultKeyText()), "925797116DA868EE");
}

TEST(Cipher, KnownAnswersOfTheStoredServerPaths)
{
    // Files written by earlier versions hold exactly these texts; they must keep reading back.
    const Cipher& c = Cipher::Instance();
    EXPECT_EQ(c.EncryptValue(DefaultKeyText(), "//Vellicord"), "2q+yj/vXGxHMKEelKG1QEQ==");
    EXPECT_EQ(c.EncryptValue(DefaultKeyText(), "//api//example//jsondata"),
              "ob1SoNJVsl2NUD+B7s7AhYF2vve4P7uJ0i1RZODYo0c=");
    EXPECT_EQ(c.DecryptValue(DefaultKeyText(), "2q+yj/vXGxHMKEelKG1QEQ=="), "//Vellicord");
}

TEST(Cipher, LengthsFollowTheBlockCountAndRoundTrip)
{
    struct Row {
        size_t plain;
        size_t cipherText;
    };
    // A text of n bytes fills n / 16 + 1 blocks, so a full block adds another: 15 bytes give 16,
    // or 24 Base64 characters, while 16 give 32, or 44 characters.
    const Row rows[] = {{0, 24}, {1, 24}, {15, 24}, {16, 44}, {31, 44}, {32, 64}, {47, 64}, {48, 88}};
    for (const Row& r : rows) {
        std::string plain;
        for (size_t i = 0; i < r.plain; ++i)
            plain += static_cast<char>('a' + i % 26);
        const std::string sealed = Cipher::Instance().EncryptValue(DefaultKeyText(), plain);
        size_t significant = 0;
        for (char ch : sealed)
            significant += ch != '\n';
        EXPECT_EQ(significant, r.cipherText) << r.plain << " bytes";
        EXPECT_EQ(Cipher::Instance().DecryptValue(DefaultKeyText(), sealed), plain) << r.plain << " bytes";
    }
    const std::string empty = Cipher::Instance().EncryptValue(DefaultKeyText(), "");
    // One block is 16 bytes: five groups of three and a single byte, which Base64 writes as two
    // characters and "==" at index 22.
    EXPECT_EQ(empty.substr(22), "==");
}

TEST(Cipher, HasNoRandomPartAndStopsAtAZeroByte)
{
    const Cipher& c = Cipher::Instance();
    EXPECT_EQ(c.EncryptValue(DefaultKeyText(), "same text"), c.EncryptValue(DefaultKeyText(), "same text"));
    // The explicit length 5 carries the zero byte into the string; the literal alone would already
    // end at "ab".
    EXPECT_EQ(c.EncryptValue(DefaultKeyText(), std::string("ab\0cd", 5)), c.EncryptValue(DefaultKeyText(), "ab"));
    EXPECT_NE(c.EncryptValue("OTHERKEY", "same text"), c.EncryptValue(DefaultKeyText(), "same text"));
}

TEST(Cipher, DamagedCipherTextsNeverGiveThePlainText)
{
    const Cipher& c = Cipher::Instance();
    const std::string plain = "//api//example//jsondata";
    const std::string sealed = c.EncryptValue(DefaultKeyText(), plain);
    for (size_t i = 1; i + 1 < sealed.size(); ++i) {
        std::string cut = sealed;
        cut.erase(i, 1);
        EXPECT_NE(c.DecryptValue(DefaultKeyText(), cut), plain) << "removed char " << i;
        std::string broken = sealed;
        broken.insert(i, 1, '\n');
        EXPECT_EQ(c.DecryptValue(DefaultKeyText(), broken), plain) << "line feed at " << i;
        std::string hashed = sealed;
        hashed.insert(i, 1, '#');
        EXPECT_EQ(c.DecryptValue(DefaultKeyText(), hashed), "") << "# at " << i;
    }
    EXPECT_NE(c.DecryptValue("0000ABCD", sealed), plain);
    EXPECT_EQ(c.DecryptValue(DefaultKeyText(), "AAAA"), "");  // fewer than 16 bytes
    EXPECT_EQ(c.DecryptValue(DefaultKeyText(), ""), "");
    // Bytes after the last whole block are ignored.
    const std::string withTail =
        CCodecs::Base64Encode(CCodecs::Base64Decode(sealed) + "xyz");
    // The 24 plain bytes make 32 sealed ones; the tail makes 35, of which the last three do not
    // count.
    EXPECT_EQ(c.DecryptValue(DefaultKeyText(), withTail), plain);
}

TEST(Cipher, KeyTextsWithoutAnAesKeySizeGiveEmptyTexts)
{
    // "%04X%04X" is shorter than 16 characters when the register or its complement is small.
    std::string shortKey;
    for (int i = 0; i < 100000 && shortKey.empty(); ++i) {
        const std::string candidate = "k" + std::to_string(i);
        if (Cipher::CipherKey(candidate).size() != 16)
            shortKey = candidate;
    }
    // Without a short key found, the checks below would run on an empty key text instead.
    ASSERT_FALSE(shortKey.empty());
    EXPECT_LT(Cipher::CipherKey(shortKey).size(), 16u);
    EXPECT_EQ(Cipher::Instance().EncryptValue(shortKey, "value"), "");
    EXPECT_EQ(Cipher::Instance().DecryptValue(shortKey, "2q+yj/vXGxHMKEelKG1QEQ=="), "");
}
