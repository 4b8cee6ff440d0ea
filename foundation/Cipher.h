// The value cipher of the settings file: AES in electronic-codebook fashion over
// zero-padded 16-byte blocks, keyed by a text derived from a key text, Base64 on the
// outside. One process-wide instance; no state that the operations depend on.
#pragma once
#include <string>

class Cipher {
public:
    static Cipher& Instance();
    virtual ~Cipher() = default;

    // "%04X%04X" of the CRC register of the key text and its complement. Its bytes are the
    // AES key: 16 characters give AES-128, 24 AES-192, 32 AES-256. Any other length (a
    // register or complement below 0x10000000 gives a shorter text) is no AES key: then
    // EncryptValue and DecryptValue both return the empty text.
    static std::string CipherKey(const std::string& keyText);
    // Base64 of (n/16+1) AES blocks of the text up to its first zero byte, the last block
    // padded with zero bytes; empty when the cipher key is not a valid AES size.
    std::string EncryptValue(const std::string& keyText, const std::string& plainText) const;
    // The deciphered bytes up to the first zero byte; empty for invalid Base64, fewer than
    // 16 bytes or an invalid cipher key.
    std::string DecryptValue(const std::string& keyText, const std::string& cipherText) const;

private:
    Cipher() = default;
};
