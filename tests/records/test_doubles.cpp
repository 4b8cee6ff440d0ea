// The search for possible doubles and the merge of a contact into a record of the book.
#include <gtest/gtest.h>

#include "../../records/CRecordMatcher.h"
#include "../../records/CRecordMerge.h"
#include "CRecordDetailPrint.h"

namespace {

AddressRecord Person(const std::string& first, const std::string& last) {
    AddressRecord r;
    r.CLSID = "k-" + first + "-" + last;
    r.firstName = first;
    r.lastName = last;
    return r;
}

TEST(RecordMatcher, PossibleDoublesByKeyMailMobileOrNameAndOneMoreValue) {
    CRecordMatcher matcher;
    AddressRecord ann = Person("Ann", "Lee");
    ann.CLSID = "7D444840-9DC0-11D1-B245-5FFDCE74FAD2";
    ann.email = "Ann.Lee@Example.org";
    ann.mobile = "+46 70 123 45 67";
    ann.city = "Lund";
    ann.comp_phone = "+46 8 111 11 11";  // a switchboard many share
    ann.moreDetails = {{"UID", "", "apple-42@host"}, {"EMAIL", "", "ann@home.example"}};
    matcher.Add(Person("Someone", "Else"));
    matcher.Add(ann);

    struct Row {
        const char* label;
        AddressRecord contact;
        bool found;
        CRecordMatcher::EReason reason;
    };
    auto with = [](AddressRecord r, auto change) {
        change(r);
        return r;
    };
    const AddressRecord nobody = Person("Bo", "Berg");
    const Row rows[] = {
        {"the key as a urn:uuid in another case",
         with(nobody, [](AddressRecord& r) { r.CLSID = "urn:uuid:7d444840-9dc0-11d1-b245-5ffdce74fad2"; }), true,
         CRecordMatcher::EReason::Key},
        {"a UID kept in More details",
         with(nobody, [](AddressRecord& r) { r.moreDetails = {{"UID", "", "apple-42@host"}}; }), true,
         CRecordMatcher::EReason::Key},
        {"an e-mail address in another case", with(nobody, [](AddressRecord& r) { r.comp_Email = " ann.lee@example.ORG "; }),
         true, CRecordMatcher::EReason::Email},
        {"an e-mail address of its More details",
         with(nobody, [](AddressRecord& r) { r.email = "ann@home.example"; }), true, CRecordMatcher::EReason::Email},
        {"the mobile written otherwise", with(nobody, [](AddressRecord& r) { r.mobile = "070-123 45 67"; }), true,
         CRecordMatcher::EReason::Phone},
        {"the same switchboard is no double", with(nobody, [](AddressRecord& r) { r.comp_phone = "+46 8 111 11 11"; }),
         false, CRecordMatcher::EReason::Key},
        {"a short number is never compared", with(nobody, [](AddressRecord& r) { r.mobile = "112"; }), false,
         CRecordMatcher::EReason::Key},
        {"the name and the city", with(Person("ann", " LEE "), [](AddressRecord& r) { r.city = "lund"; }), true,
         CRecordMatcher::EReason::NameAndMore},
        {"the name alone is no double", Person("Ann", "Lee"), false, CRecordMatcher::EReason::Key},
        {"the name and another city", with(Person("Ann", "Lee"), [](AddressRecord& r) { r.city = "Malmö"; }), false,
         CRecordMatcher::EReason::Key},
    };
    for (const Row& row : rows) {
        CRecordMatcher::CMatch match;
        ASSERT_EQ(matcher.Find(row.contact, match), row.found) << row.label;
        if (!row.found) continue;
        EXPECT_EQ(match.m_nIndex, 1u) << row.label;
        EXPECT_EQ(match.m_eReason, row.reason) << row.label;
    }
    // Every record it may double, once each, with its strongest reason.
    AddressRecord both = Person("Someone", "Else");
    both.CLSID = "k-Someone-Else";
    both.email = "ann.lee@example.org";
    const std::vector<CRecordMatcher::CMatch> all = matcher.FindAll(both);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].m_nIndex, 0u);
    EXPECT_EQ(all[0].m_eReason, CRecordMatcher::EReason::Key);
    EXPECT_EQ(all[1].m_eReason, CRecordMatcher::EReason::Email);
}

TEST(RecordMerge, EmptyFieldsFilledDifferingValuesKeptNothingLost) {
    AddressRecord book = Person("Ann", "Lee");
    book.mobile = "+46 70 123 45 67";
    book.email = "ann@example.org";
    book.street = "Storgatan 1";
    book.city = "Lund";
    book.Notes = "Met in 2019.";
    book.comp_web_LogPwd = "kept";
    book.user_image = "book photo";
    book.moreDetails = {{"NICKNAME", "", "Annie"}};

    AddressRecord contact = Person("Ann", "Lee");
    contact.CLSID = "other-key";
    contact.mobile = "070-123 45 67";         // the same number written otherwise
    contact.email = "ann@work.example";       // another address
    contact.company = "Acme AB";              // fills an empty column
    contact.street = "Lillgatan 2";           // another home address
    contact.city = "Malm\xC3\xB6";
    contact.Notes = "Met in 2019.";
    contact.comp_web_LogPwd = "never copied";
    contact.user_image = "card photo";
    contact.birthday = "1980-04-15 00:00:00";
    contact.moreDetails = {{"NICKNAME", "", "Annie"}, {"X-SKYPE", "", "ann.lee"}};

    AddressRecord merged = book;
    ASSERT_TRUE(CRecordMerge::Merge(merged, contact));
    EXPECT_EQ(merged.CLSID, book.CLSID);
    EXPECT_EQ(merged.mobile, book.mobile);
    EXPECT_EQ(merged.email, book.email);
    EXPECT_EQ(merged.company, "Acme AB");
    EXPECT_EQ(merged.birthday, "1980-04-15 00:00:00");
    EXPECT_EQ(merged.street, "Storgatan 1");
    EXPECT_EQ(merged.comp_web_LogPwd, "kept");
    EXPECT_EQ(merged.user_image, "book photo");
    EXPECT_EQ(merged.moreDetails, (CRecordDetails{{"NICKNAME", "", "Annie"},
                                                  {"ADR", "TYPE=home", ";;Lillgatan 2;Malm\xC3\xB6;;;"},
                                                  {"EMAIL", "TYPE=home", "ann@work.example"},
                                                  {"X-SKYPE", "", "ann.lee"}}));
    // Merged again, nothing changes.
    EXPECT_FALSE(CRecordMerge::Merge(merged, contact));

    // Another name is kept as a note; an empty photo and password are filled.
    AddressRecord bare = Person("Anna", "Lee");
    ASSERT_TRUE(CRecordMerge::Merge(bare, contact));
    EXPECT_EQ(bare.user_image, "card photo");
    EXPECT_EQ(bare.comp_web_LogPwd, "never copied");
    EXPECT_EQ(bare.moreDetails.front(), CRecordDetail("NOTE", "", "Ann Lee", CRecordMerge::kOtherNameLabel));
}

}  // namespace
