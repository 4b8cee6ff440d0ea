// One table column as the server's TABLEINFO reply describes it.
#pragma once
#include <cstdint>
#include <string>

struct ColumnDescription {
    std::string m_strName;          // column name as the server spells it
    std::int32_t m_nMaxLength = 0;  // longest value in characters (0 when unknown)
    std::string m_strType;          // SQL type name, e.g. "varchar", "int", "datetime"
    bool m_bNullable = false;       // the column accepts NULL
    bool m_bAutoIncrement = false;  // always false from a reply; carried through
    std::uint16_t m_nPosition = 0;  // index within its list
};
