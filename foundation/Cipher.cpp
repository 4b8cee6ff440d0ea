#include "Cipher.h"

#include "CCodecs.h"

#include <cstdio>
#include <memory>
#include <openssl/evp.h>

namespace {

const EVP_CIPHER* CipherForKey(const std::string& key)
{
    switch (key.size()) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default: return nullptr;
    }
}

// Runs AES-ECB over whole blocks, no padding. False when the key size is not an AES size or
// the library fails.
bool RunEcb(const std::string& key, const std::string& in, bool encrypt, std::string& out)
{
    out.clear();
    const EVP_CIPHER* cipher = CipherForKey(key);
    if (!cipher || in.size() % 16 != 0)
        return false;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!ctx)
        return false;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, keyBytes, nullptr, encrypt ? 1 : 0) != 1)
        return false;
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    out.resize(in.size() + 16);
    int written = 0, last = 0;
    auto* outBytes = reinterpret_cast<unsigned char*>(&out[0]);
    if (EVP_CipherUpdate(ctx.get(), outBytes, &written,
                         reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), outBytes + written, &last) != 1) {
        out.clear();
        return false;
    }
    out.resize(static_cast<size_t>(written + last));
    return true;
}

}  // namespace

Cipher& Cipher::Instance()
{
    static Cipher instance;
    return instance;
}

std::string Cipher::CipherKey(const std::string& keyText)
{
    const std::uint32_t reg = CCodecs::Crc32Register(keyText.data(), keyText.size());
    char text[24];
    std::snprintf(text, sizeof text, "%04X%04X", static_cast<unsigned>(reg), static_cast<unsigned>(~reg));
    return text;
}

std::string Cipher::EncryptValue(const std::string& keyText, const std::string& plainText) const
{
    // A zero byte ends the plain text.
    std::string blocks = plainText.substr(0, plainText.find('\0'));
    // Whole blocks, then always one more holding the rest and zero bytes.
    blocks.resize((blocks.size() / 16 + 1) * 16, '\0');
    std::string encrypted;
    if (!RunEcb(CipherKey(keyText), blocks, true, encrypted))
        return std::string();
    return CCodecs::Base64Encode(encrypted);
}

std::string Cipher::DecryptValue(const std::string& keyText, const std::string& cipherText) const
{
    std::string bytes = CCodecs::Base64Decode(cipherText);
    // Trailing bytes that do not fill a block are ignored.
    bytes.resize(bytes.size() / 16 * 16);
    if (bytes.empty())
        return std::string();
    std::string plain;
    if (!RunEcb(CipherKey(keyText), bytes, false, plain))
        return std::string();
    return plain.substr(0, plain.find('\0'));
}
