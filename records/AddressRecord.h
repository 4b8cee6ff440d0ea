// One contact of the address book (a row of quorvendal_addressbook) as the client holds
// it, the ordered maps of lookup results, and the (column, value) list of the CSV export.
// Member names are the SQL column names letter for letter. Text fields hold at most
// capacity - 1 bytes (the mappings from replies cut longer values); `user_image` holds the
// photo's JPEG bytes (Base64 only in the table and in replies); `moreDetails` the record's
// further values, which live beside its row (CRecordDetail). Plain value types.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CRecordDetail.h"

struct AddressRecord {
    std::string CLSID;                // 256
    std::uint64_t user_id = 0;        // owner number
    std::uint64_t gui_attribute = 0;  // read from replies, never written
    std::string firstName;            // 256
    std::string lastName;             // 256
    std::string street;               // 513
    std::string postalCode;           // 256
    std::string city;                 // 513
    std::string address;              // 512
    std::string birthday;             // 40, "YYYY-MM-DD hh:mm:ss"
    std::string mobile;               // 256
    std::string email;                // 513
    std::string company;              // 513
    std::string comp_job_title;       // 513
    std::string comp_street;          // 513
    std::string comp_city;            // 513
    std::string comp_postalcode;      // 256
    std::string comp_country;         // 256
    std::string comp_phone;           // 513
    std::string comp_Mobile;          // 513
    std::string comp_Email;           // 513
    std::string comp_Web;             // 513
    std::string comp_web_Login_ID;    // 256
    std::string comp_web_LogPwd;      // 513
    std::string Notes;                // 4501
    std::string server_cfg_file;      // 2049, read from replies, never written
    std::string user_image;           // photo bytes (JPEG)
    // Not a column: the further values in quorvendal_addressbook_details, in their order.
    // The row mappings leave it alone; the record layer reads and writes it on its own.
    CRecordDetails moreDetails;

    // Empties every text, the photo and the further values, sets both numbers to 0.
    void Clear() { *this = AddressRecord(); }

    // The 27 column names in record order.
    static const std::vector<std::string>& ColumnNames();
    // True when `column` is one of the 27 names (exact, case-sensitive).
    static bool IsColumn(const std::string& column);
    // Buffer capacity of a text column (terminating zero included), 0 for the numbers,
    // the photo and unknown names.
    static std::size_t Capacity(const std::string& column);
    // The text field of that column (CLSID, firstName ... Notes, server_cfg_file), or null
    // for the numbers, the photo and unknown names.
    std::string* TextField(const std::string& column);
    const std::string* TextField(const std::string& column) const;
};

// Row key (" %0.8ld ") -> record, in reply order.
using RecordMap = std::map<std::string, AddressRecord>;
// (column name, value text) pairs in the caller's order.
using ColumnValueList = std::vector<std::pair<std::string, std::string>>;
