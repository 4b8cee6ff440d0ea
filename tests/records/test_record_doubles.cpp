// The pairs of possible doubles among one owner's records: each pair once, the earlier
// record first, with the matcher's strongest reason; records that share nothing are none.
#include <gtest/gtest.h>

#include "../../records/CRecordDoubles.h"

namespace {

AddressRecord Person(const char* clsid, const char* first, const char* last, const char* email,
                     const char* mobile, const char* city) {
    AddressRecord record;
    record.CLSID = clsid;
    record.firstName = first;
    record.lastName = last;
    record.email = email;
    record.mobile = mobile;
    record.city = city;
    return record;
}

}  // namespace

TEST(RecordDoubles, EachPairOnceWithItsReason) {
    using R = CRecordMatcher::EReason;
    const std::vector<AddressRecord> records = {
        Person("a", "Hans", "Müller", "hans@example.org", "", "Berlin"),
        Person("b", "H.", "Mueller", "HANS@example.org", "", "Hamburg"),        // a's e-mail
        Person("c", "Erika", "Muster", "", "+49 170 1234567", "Köln"),
        Person("d", "Erika M.", "", "", "0170 1234567", ""),                     // c's mobile
        Person("e", "Erika", "Muster", "erika@example.org", "", "Köln"),         // c's name and city
        Person("f", "Otto", "Normal", "otto@example.org", "+49 151 7654321", "Bonn"),
    };
    struct Expected {
        std::size_t first, second;
        R reason;
    };
    const std::vector<Expected> expected = {{0, 1, R::Email}, {2, 3, R::Phone}, {2, 4, R::NameAndMore}};
    const std::vector<CRecordDoubles::CPair> pairs = CRecordDoubles::PairsOf(records);
    ASSERT_EQ(pairs.size(), expected.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(pairs[i].m_nFirst, expected[i].first) << i;
        EXPECT_EQ(pairs[i].m_nSecond, expected[i].second) << i;
        EXPECT_EQ(pairs[i].m_eReason, expected[i].reason) << i;
    }
    EXPECT_TRUE(CRecordDoubles::PairsOf({}).empty());
    EXPECT_TRUE(CRecordDoubles::PairsOf({records[5]}).empty()) << "a record is no double of itself";
}
