// Readable test messages for the records' further values: GoogleTest prints a CRecordDetail
// as its four texts instead of its bytes.
#pragma once
#include <ostream>

#include "records/CRecordDetail.h"

inline void PrintTo(const CRecordDetail& detail, std::ostream* out) {
    *out << "{" << detail.m_strName << " | " << detail.m_strParams << " | " << detail.m_strValue << " | "
         << detail.m_strLabel << "}";
}
