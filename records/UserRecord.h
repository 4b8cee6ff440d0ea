// One account of quorvendal_users as the client holds it. Member names are the SQL column
// names. Text fields hold at most capacity - 1 bytes (cut when read from a reply).
// `password` carries the password as entered on its way into InsertUser, and the stored
// (hashed) value when read back from the table; see CPasswordHash. Plain value type.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

struct UserRecord {
    std::string CLSID;              // 256
    std::uint64_t user_id = 0;      // the owner number of the user's address-book rows
    std::int64_t gui_attribute = 0; // read from replies, not written
    std::string username;           // 41
    std::string password;           // 513
    std::string email;              // 256
    std::string mobnumber;          // 256
    std::string gpsloc;             // 513
    std::string User_reg_date;      // 40, written on insert, not read from replies
    std::string server_cfg_file;    // 2049

    void Clear() { *this = UserRecord(); }

    // Buffer capacity of a text column (terminating zero included); 0 otherwise.
    static std::size_t Capacity(const std::string& column);
};

// Row key (" %0.8ld ") -> account, in reply order.
using UserRecordMap = std::map<std::string, UserRecord>;
