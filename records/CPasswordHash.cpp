#include "CPasswordHash.h"

#include <sodium.h>

namespace {

bool SodiumReady() {
    // sodium_init is safe to call repeatedly and from several threads.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

bool CPasswordHash::Hash(const std::string& password, std::string& hash, std::string* error) {
    hash.clear();
    if (!SodiumReady()) {
        if (error != nullptr) *error = "the password library could not be initialised";
        return false;
    }
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        if (error != nullptr) *error = "not enough memory to hash the password";
        return false;
    }
    hash = out;
    sodium_memzero(out, sizeof out);
    return true;
}

bool CPasswordHash::IsHash(const std::string& stored) {
    return stored.compare(0, 10, "$argon2id$") == 0 || stored.compare(0, 9, "$argon2i$") == 0;
}

bool CPasswordHash::Verify(const std::string& password, const std::string& stored) {
    if (!SodiumReady()) return false;
    if (IsHash(stored)) {
        if (stored.size() >= crypto_pwhash_STRBYTES) return false;
        return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
    }
    // An account stored before hashing: compare without leaking where the texts differ.
    if (stored.empty() || stored.size() != password.size()) return false;
    return sodium_memcmp(stored.data(), password.data(), stored.size()) == 0;
}
