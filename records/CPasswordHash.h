// Account passwords are stored as salted, slow hashes (Argon2id with libsodium's
// interactive limits, in libsodium's self-describing text form), never as entered.
// Hash() makes the value for the password column; Verify() checks an entered password
// against the stored value. Neither ever logs its inputs. Thread-safe.
#pragma once
#include <string>

class CPasswordHash {
public:
    // The stored form of `password`. False (hash emptied, `error` set when given) when the
    // library cannot be initialised or runs out of memory.
    static bool Hash(const std::string& password, std::string& hash, std::string* error = nullptr);
    // True when `password` matches `stored`, a value made by Hash(). A stored value that
    // is not such a hash (an account kept from before hashing) is compared in constant
    // time with the entered text.
    static bool Verify(const std::string& password, const std::string& stored);
    // True when `stored` has the form Hash() writes.
    static bool IsHash(const std::string& stored);
};
