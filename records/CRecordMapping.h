// The JSON mappings of QUERY reply rows (as Boost.PropertyTree reads them: every scalar a
// text, null as "null") into AddressRecord, ColumnValueList and UserRecord, and the
// number conversions they share. Pure functions; safe on any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/property_tree/ptree_fwd.hpp>

#include "AddressRecord.h"
#include "UserRecord.h"

class CRecordMapping {
public:
    // Decimal text with optional surrounding white space, the whole text consumed.
    // False for empty, "null", signs (unsigned) and any other text.
    static bool ParseUnsigned64(const std::string& text, std::uint64_t& value);
    static bool ParseSigned64(const std::string& text, std::int64_t& value);
    // `value` cut to a text field of that capacity (terminating zero included): at most
    // capacity - 1 characters, never splitting a UTF-8 character. The database sizes its
    // text columns in characters, so ASCII text keeps exactly capacity - 1 bytes.
    static std::string CutToCapacity(const std::string& value, std::size_t capacity);

    // Fills a cleared record from one row: members named exactly as a column, texts cut to
    // capacity - 1, user_image Base64-decoded, a null birthday (the date-time column's NULL)
    // as the empty text. False with the reason in `error` when a
    // number does not convert (the record then holds the members read before).
    static bool RowToRecord(const boost::property_tree::ptree& row, AddressRecord& record,
                            std::string* error = nullptr);
    // Gives the first pair of each column the row names its value (user_image as Base64
    // text, the numbers normalised to plain decimal). False when a number does not convert.
    static bool RowToColumnValues(const boost::property_tree::ptree& row, ColumnValueList& values,
                                  std::string* error = nullptr);
    // As RowToRecord for the account columns (User_reg_date is not read).
    static bool RowToUser(const boost::property_tree::ptree& row, UserRecord& record,
                          std::string* error = nullptr);
};
