// Cards as the address books of phones and mail programs write them, imported into the real
// gateway and checked field by field in the database; exported again and compared with the
// originals property by property as python3-vobject reads them; the same file imported twice
// under each answer to the question about doubles; and an export of records whose photos
// together pass the gateway's reply bound many times.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../foundation/CAppFolder.h"
#include "../../foundation/CCodecs.h"
#include "../../imaging/CJpegEncoder.h"
#include "../../platform/CPlatformGuid.h"
#include "../../records/CAutoCode_User.h"
#include "../../vcard/CVCardExport.h"
#include "../../vcard/CVCardImport.h"
#include "CGatewayProcess.h"
#include "CRecordDetailPrint.h"
#include "CTestAppFolder.h"
#include "VCardTestSupport.h"

using namespace vcardtest;

namespace {

std::string Base64(const std::string& bytes) {
    std::string out;
    for (char c : CCodecs::Base64Encode(bytes)) {
        if (c != '\n') out += c;
    }
    return out;
}

// ---- The writers ----

// Android's 2.1: quoted-printable UTF-8, bare types, a property of its own; the second card
// has a damaged escape.
std::string Android21() {
    return Crlf(
        "BEGIN:VCARD\nVERSION:2.1\n"
        "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=85berg;Bj=C3=B6rn;;;\n"
        "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Bj=C3=B6rn =C3=85berg\n"
        "TEL;CELL:+46701234567\nTEL;HOME:+468123456\nTEL;WORK:+46812345600\nEMAIL;HOME:bjorn@example.se\n"
        "ADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;Storgatan 1;Stockholm;;11122;Sverige\n"
        "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:F=C3=B6dd i Malm=C3=B6=0D=0AAndra raden\n"
        "BDAY:1980-03-05\n"
        "X-ANDROID-CUSTOM:vnd.android.cursor.item/nickname;Bjasse;1;;;;;;;;;;;;;\n"
        "END:VCARD\n"
        "BEGIN:VCARD\nVERSION:2.1\nN:Damaged;Dan;;;\nFN:Dan Damaged\n"
        "NOTE;ENCODING=QUOTED-PRINTABLE:Broken =ZZ escape=0D=0Anext line\nEND:VCARD\n");
}

// Apple's 3.0: item groups with X-ABLabel, Apple's own labels and properties, a birthday
// without a year (the year 1604), a photo.
std::string Apple30(const std::string& photo) {
    return Crlf(
        "BEGIN:VCARD\nVERSION:3.0\nPRODID:-//Apple Inc.//iPhone OS 17.0//EN\n"
        "N:Lindqvist;Maja;Sofia;;\nFN:Maja Sofia Lindqvist\nNICKNAME:Majsan\nORG:Nordic AB;Sales;\n"
        "TITLE:Account manager\n"
        "EMAIL;type=INTERNET;type=HOME;type=pref:maja@home.example\n"
        "EMAIL;type=INTERNET;type=WORK:maja@nordic.example\n"
        "TEL;type=CELL;type=VOICE;type=pref:+46 70 111 22 33\nTEL;type=HOME;type=VOICE:+46 8 444 55 66\n"
        "item1.TEL:+46 498 12 34 56\nitem1.X-ABLabel:Holiday house\n"
        "item2.ADR;type=HOME;type=pref:;;Lillgatan 2;Lund;;222 22;Sweden\nitem2.X-ABADR:se\n"
        "item3.URL;type=pref:http://maja.example\nitem3.X-ABLabel:_$!<HomePage>!$_\n"
        "item4.X-ABRELATEDNAMES:Erik\nitem4.X-ABLabel:_$!<Spouse>!$_\n"
        "BDAY;X-APPLE-OMIT-YEAR=1604:1604-11-03\n"
        "X-SOCIALPROFILE;type=twitter:x-apple:majsan\n"
        "PHOTO;ENCODING=b;TYPE=JPEG:" + Base64(photo) + "\n"
        "REV:2024-01-01T10:00:00Z\nEND:VCARD\n");
}

// Google's 3.0: escaped colons, a second mobile, a birthday without a year, a labelled site.
std::string Google30() {
    return Crlf(
        "BEGIN:VCARD\nVERSION:3.0\nFN:Omar Haddad\nN:Haddad;Omar;;;\n"
        "EMAIL;TYPE=INTERNET;TYPE=WORK:omar@corp.example\nEMAIL;TYPE=INTERNET:omar.h@mail.example\n"
        "TEL;TYPE=CELL:+49 151 1234567\nTEL;TYPE=CELL:+49 151 7654321\nTEL;TYPE=HOME:+49 30 1234\n"
        "ADR;TYPE=WORK:;;Unter den Linden 5;Berlin;;10117;Germany\nORG:Corp GmbH\nTITLE:Engineer\n"
        "BDAY:--04-15\nURL:http\\://omar.example/blog\n"
        "item1.URL:https\\://github.example/omar\nitem1.X-ABLabel:Profile\n"
        "CATEGORIES:myContacts,Friends\nNOTE:Met at the fair\\, 2019\nEND:VCARD\n");
}

// Outlook's 2.1: Windows-1252 without a CHARSET, a work fax and a home phone, the work
// address's region, a delivery label in quoted-printable.
std::string Outlook21() {
    return Crlf(
        "BEGIN:VCARD\nVERSION:2.1\nN:M\xFCller;J\xFCrgen\nFN:J\xFCrgen M\xFCller\n"
        "ORG:M\xFCller & S\xF6hne;Einkauf\nTITLE:Leiter\n"
        "TEL;WORK;VOICE:+49 89 1111\nTEL;HOME;VOICE:+49 89 2222\nTEL;CELL;VOICE:+49 170 3333\n"
        "TEL;WORK;FAX:+49 89 1112\n"
        "ADR;WORK;PREF:;;Marienplatz 1;M\xFCnchen;Bayern;80331;Deutschland\n"
        "LABEL;WORK;PREF;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:Marienplatz 1=0D=0AM=FCnchen 80331\n"
        "URL;WORK:http://www.mueller.example\nEMAIL;PREF;INTERNET:juergen@mueller.example\n"
        "X-MS-OL-DEFAULT-POSTAL-ADDRESS:2\nREV:20240101T100000Z\nEND:VCARD\n");
}

// RFC 6350: five phones, three e-mails, two addresses, nickname, categories, anniversary,
// gender, messaging and a full N.
std::string Rfc40() {
    return Crlf(
        "BEGIN:VCARD\nVERSION:4.0\nFN:Dr. Anna Maria Svensson Jr.\nN:Svensson;Anna;Maria;Dr.;Jr.\n"
        "NICKNAME:Annie\nCATEGORIES:friends,work\nANNIVERSARY:20100612\nGENDER:F\n"
        "TEL;VALUE=uri;TYPE=\"cell,voice\";PREF=1:tel:+46-70-123-45-67\nTEL;TYPE=work,voice:+46 8 123 00 00\n"
        "TEL;TYPE=home,voice:+46 8 765 43 21\nTEL;TYPE=work,cell:+46 73 111 11 11\nTEL;TYPE=fax:+46 8 123 00 01\n"
        "EMAIL;TYPE=home:anna@home.example\nEMAIL;TYPE=work:anna@work.example\nEMAIL:anna.svensson@mail.example\n"
        "ADR;TYPE=home:;;Storgatan 1;Uppsala;;75310;Sweden\n"
        "ADR;TYPE=work:;Floor 3;Kungsgatan 2;Stockholm;;11143;Sweden\n"
        "IMPP:xmpp:anna@chat.example\nUID:urn:uuid:5a2f1c3e-8d4b-4e7a-9c1d-2b3a4c5d6e7f\nEND:VCARD\n");
}

// What one contact must be in the database: its columns with a value (all others empty) and
// its further values.
struct CExpected {
    ColumnValueList m_columns;
    CRecordDetails m_details;
    std::string m_strPhoto;
};

const char* const kComparer = CVX_SOURCE_DIR "/tests/vcard/compare_cards.py";

class VCardWritersTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGatewayProcess& gateway = CGatewayProcess::Shared();
        ASSERT_TRUE(gateway.IsRunning()) << gateway.Error();
        m_app.WriteClientConfig(gateway.BaseUrl(), "300");
        m_pRecords = std::make_unique<CAutoCode_User>();
        // Users of their own: a test takes a hundred.
        static std::uint32_t s_nextUser = 61000;
        m_nUser = s_nextUser += 100;
    }

    void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    // The user's records by first name, with their further values.
    std::map<std::string, AddressRecord> Stored(std::uint64_t user) {
        RecordMap found;
        EXPECT_TRUE(m_pRecords->FindRecords("user_id", CAppFolder::UserIdText(user), "=", &found));
        std::map<std::string, AddressRecord> byName;
        for (auto& entry : found) {
            AddressRecord record = entry.second;
            EXPECT_TRUE(m_pRecords->FindDetails(user, record.CLSID, record.moreDetails));
            byName[record.firstName] = record;
        }
        return byName;
    }

    // Every column of `record` against `expected`, the others empty.
    static void ExpectRecord(const AddressRecord& record, const CExpected& expected, const std::string& name) {
        for (const std::string& column : AddressRecord::ColumnNames()) {
            const std::string* field = record.TextField(column);
            if (field == nullptr || column == "server_cfg_file") continue;
            std::string want;
            for (const auto& value : expected.m_columns) {
                if (value.first == column) want = value.second;
            }
            if (column == "CLSID" && want.empty()) {
                EXPECT_EQ(CVCardMapping::GuidFromUid(*field), *field) << name << ": a new GUID as the key";
                continue;
            }
            EXPECT_EQ(*field, want) << name << "." << column;
        }
        EXPECT_EQ(record.moreDetails, expected.m_details) << name;
        EXPECT_EQ(record.user_image, expected.m_strPhoto) << name;
    }

    // Compares `original` with `exported` property by property through vobject.
    static void ExpectSameProperties(const std::string& original, const std::string& exported, const std::string& name,
                                     const std::string& encoding = "utf-8") {
        const std::string python = PythonWithVobject();
        ASSERT_FALSE(python.empty()) << "python3 with vobject (python3-vobject) is needed for this check";
        int status = 0;
        const std::string out =
            RunCommand(python + " " + kComparer + " " + original + " " + exported + " " + encoding + " 2>&1", status);
        EXPECT_EQ(status, 0) << name << ":\n" << out;
    }

    CTestAppFolder m_app;
    std::unique_ptr<CAutoCode_User> m_pRecords;
    std::uint32_t m_nUser = 0;
};

}  // namespace

TEST_F(VCardWritersTest, EachWritersCardsComeInWholeAndGoOutWithEveryProperty) {
    const std::string photo = Jpeg(20, 16, 200, 120, 40);
    struct Row {
        const char* name;
        std::string text;
        CVCardWriter::Version version;  // of the export compared
        const char* encoding;           // of the file
        std::map<std::string, CExpected> contacts;  // first name -> what the database holds
        std::size_t noticed;
    };
    const std::vector<Row> rows = {
        {"Android 2.1",
         Android21(),
         CVCardWriter::Version::V3_0,
         "utf-8",
         {{"Bj\xC3\xB6rn",
           {{{"lastName", "\xC3\x85" "berg"},
             {"street", "Storgatan 1"},
             {"city", "Stockholm"},
             {"postalCode", "11122"},
             {"birthday", "1980-03-05 00:00:00"},
             {"mobile", "+46701234567"},
             {"email", "bjorn@example.se"},
             {"comp_phone", "+46812345600"},
             {"Notes", "F\xC3\xB6" "dd i Malm\xC3\xB6\nAndra raden"}},
            {CRecordDetail::ColumnsPart("ADR", "home", {"", "", "", "", "", "", "Sverige"}),
             {"TEL", "TYPE=HOME", "+468123456"},
             {"X-ANDROID-CUSTOM", "", "vnd.android.cursor.item/nickname;Bjasse;1;;;;;;;;;;;;;"}},
            ""}},
          {"Dan", {{{"lastName", "Damaged"}, {"Notes", "Broken =ZZ escape\nnext line"}}, {}, ""}}},
         1},
        {"Apple 3.0",
         Apple30(photo),
         CVCardWriter::Version::V3_0,
         "utf-8",
         {{"Maja",
           {{{"lastName", "Lindqvist"},
             {"company", "Nordic AB"},
             {"comp_job_title", "Account manager"},
             {"email", "maja@home.example"},
             {"comp_Email", "maja@nordic.example"},
             {"mobile", "+46 70 111 22 33"},
             {"street", "Lillgatan 2"},
             {"city", "Lund"},
             {"postalCode", "222 22"}},
            {CRecordDetail::ColumnsPart("N", "", {"", "", "Sofia", "", ""}),
             CRecordDetail::ColumnsPart("ORG", "", {"", "Sales", ""}),
             CRecordDetail::ColumnsPart("ADR", "home", {"", "", "", "", "", "", "Sweden"}),
             {"NICKNAME", "", "Majsan"},
             {"TEL", "TYPE=HOME,VOICE", "+46 8 444 55 66"},
             {"TEL", "", "+46 498 12 34 56", "Holiday house"},
             {"X-ABADR", "", "se"},
             {"URL", "TYPE=pref", "http://maja.example", "_$!<HomePage>!$_"},
             {"X-ABRELATEDNAMES", "", "Erik", "_$!<Spouse>!$_"},
             {"BDAY", "", "--1103"},
             {"X-SOCIALPROFILE", "TYPE=twitter", "x-apple:majsan"}},
            photo}}},
         0},
        {"Google 3.0",
         Google30(),
         CVCardWriter::Version::V3_0,
         "utf-8",
         {{"Omar",
           {{{"lastName", "Haddad"},
             {"comp_Email", "omar@corp.example"},
             {"email", "omar.h@mail.example"},
             {"mobile", "+49 151 1234567"},
             {"comp_street", "Unter den Linden 5"},
             {"comp_city", "Berlin"},
             {"comp_postalcode", "10117"},
             {"comp_country", "Germany"},
             {"company", "Corp GmbH"},
             {"comp_job_title", "Engineer"},
             {"comp_Web", "http://omar.example/blog"},
             {"Notes", "Met at the fair, 2019"}},
            {{"TEL", "TYPE=CELL", "+49 151 7654321"},
             {"TEL", "TYPE=HOME", "+49 30 1234"},
             {"BDAY", "", "--0415"},
             {"URL", "", "https://github.example/omar", "Profile"},
             {"CATEGORIES", "", "myContacts,Friends"}},
            ""}}},
         0},
        {"Outlook 2.1",
         Outlook21(),
         CVCardWriter::Version::V3_0,
         "cp1252",
         {{"J\xC3\xBCrgen",
           {{{"lastName", "M\xC3\xBCller"},
             {"company", "M\xC3\xBCller & S\xC3\xB6hne"},
             {"comp_job_title", "Leiter"},
             {"comp_phone", "+49 89 1111"},
             {"mobile", "+49 170 3333"},
             {"comp_street", "Marienplatz 1"},
             {"comp_city", "M\xC3\xBCnchen"},
             {"comp_postalcode", "80331"},
             {"comp_country", "Deutschland"},
             {"comp_Web", "http://www.mueller.example"},
             {"email", "juergen@mueller.example"}},
            {CRecordDetail::ColumnsPart("ORG", "", {"", "Einkauf"}),
             CRecordDetail::ColumnsPart("ADR", "work", {"", "", "", "", "Bayern", "", ""}),
             {"TEL", "TYPE=HOME,VOICE", "+49 89 2222"},
             {"TEL", "TYPE=WORK,FAX", "+49 89 1112"},
             {"LABEL", "TYPE=WORK,PREF", "Marienplatz 1\\nM\xC3\xBCnchen 80331"},
             {"X-MS-OL-DEFAULT-POSTAL-ADDRESS", "", "2"}},
            ""}}},
         0},
        {"vCard 4.0",
         Rfc40(),
         CVCardWriter::Version::V4_0,
         "utf-8",
         {{"Anna",
           {{{"CLSID", "5a2f1c3e-8d4b-4e7a-9c1d-2b3a4c5d6e7f"},
             {"lastName", "Svensson"},
             {"mobile", "+46-70-123-45-67"},
             {"comp_phone", "+46 8 123 00 00"},
             {"comp_Mobile", "+46 73 111 11 11"},
             {"email", "anna@home.example"},
             {"comp_Email", "anna@work.example"},
             {"street", "Storgatan 1"},
             {"city", "Uppsala"},
             {"postalCode", "75310"},
             {"comp_street", "Kungsgatan 2\nFloor 3"},
             {"comp_city", "Stockholm"},
             {"comp_postalcode", "11143"},
             {"comp_country", "Sweden"}},
            {CRecordDetail::ColumnsPart("N", "", {"", "", "Maria", "Dr.", "Jr."}),
             CRecordDetail::ColumnsPart("ADR", "home", {"", "", "", "", "", "", "Sweden"}),
             {"NICKNAME", "", "Annie"},
             {"CATEGORIES", "", "friends,work"},
             {"ANNIVERSARY", "", "20100612"},
             {"GENDER", "", "F"},
             {"TEL", "TYPE=home,voice", "+46 8 765 43 21"},
             {"TEL", "TYPE=fax", "+46 8 123 00 01"},
             {"EMAIL", "", "anna.svensson@mail.example"},
             {"IMPP", "", "xmpp:anna@chat.example"}},
            ""}}},
         0},
    };
    for (const Row& row : rows) {
        const std::uint32_t user = ++m_nUser;
        std::string stem = row.name;
        for (char& c : stem) c = c == ' ' ? '_' : c;
        const std::string file = m_app / (stem + ".vcf");
        Write(file, row.text);
        CVCardImport import(*m_pRecords);
        const CImportResult result = import.ImportFile(file, user);
        EXPECT_EQ(result.Imported(), row.contacts.size()) << row.name << ": " << result.Text();
        EXPECT_EQ(result.Refused(), 0u) << row.name << ": " << result.Text();
        EXPECT_EQ(result.Noticed(), row.noticed) << row.name << ": " << result.Text();
        const std::map<std::string, AddressRecord> stored = Stored(user);
        ASSERT_EQ(stored.size(), row.contacts.size()) << row.name;
        for (const auto& contact : row.contacts) {
            const auto found = stored.find(contact.first);
            ASSERT_NE(found, stored.end()) << row.name << ": " << contact.first;
            CExpected expected = contact.second;
            expected.m_columns.emplace_back("firstName", contact.first);
            ExpectRecord(found->second, expected, std::string(row.name) + " " + contact.first);
        }

        // Out again: every property it came with.
        const std::string exported = m_app / (stem + "-out.vcf");
        CVCardExport exporter(*m_pRecords);
        // The file's order: the export goes by key, so each card is compared on its own.
        std::string cards = row.text;
        const CVCardExportResult out = exporter.ExportFile(exported, user, CVCardFindCriterion(), row.version);
        ASSERT_TRUE(out.m_bWritten) << row.name << ": " << out.Headline();
        if (row.contacts.size() == 1) {
            ExpectSameProperties(file, exported, row.name, row.encoding);
        } else {
            // One card at a time, found by the name: the export writes the records by key.
            std::size_t at = 0;
            for (const auto& contact : row.contacts) {
                const std::string single = m_app / (stem + "-" + std::to_string(++at) + ".vcf");
                const std::string back = m_app / (stem + "-" + std::to_string(at) + "-out.vcf");
                const std::size_t begin = cards.find("BEGIN:VCARD", at == 1 ? 0 : cards.find("END:VCARD") + 9);
                const std::size_t end = cards.find("END:VCARD", begin) + 11;
                Write(single, cards.substr(begin, end - begin));
                CVCardFindCriterion criterion{"firstName", "=", contact.first};
                ASSERT_TRUE(exporter.ExportFile(back, user, criterion, row.version).m_bWritten) << row.name;
                ExpectSameProperties(single, back, std::string(row.name) + " " + contact.first, row.encoding);
            }
        }
    }
}

// A second import of the same file: its contacts are asked about once, then skipped (the
// book stays as it was), merged into their records, or imported as new records.
TEST_F(VCardWritersTest, TheSameFileImportedTwiceAsksAndDoesAsAnswered) {
    const std::string photo = Jpeg(20, 16, 200, 120, 40);
    const std::string text = Android21() + Apple30(photo) + Google30() + Outlook21() + Rfc40();
    const std::string file = m_app / "all.vcf";
    Write(file, text);
    // The same contacts, Omar with another mobile and a nickname.
    std::string changed = text;
    changed.replace(changed.find("TEL;TYPE=CELL:+49 151 1234567"), 29, "TEL;TYPE=CELL:+49 151 9999999\r\nNICKNAME:Omi");
    const std::string changedFile = m_app / "changed.vcf";
    Write(changedFile, changed);

    struct Row {
        const char* name;
        CVCardImport::EDoubles answer;
        const std::string* second;
        const char* summary;
        std::size_t records;
    };
    const Row rows[] = {
        {"skip them", CVCardImport::EDoubles::Skip, &file,
         "0 of 6 cards imported: 0 new, 0 updated, 6 skipped as already in the book.", 6},
        {"update them, with nothing new", CVCardImport::EDoubles::Update, &file,
         "0 of 6 cards imported: 0 new, 0 updated, 6 skipped as already in the book.", 6},
        {"update them, one card changed", CVCardImport::EDoubles::Update, &changedFile,
         "1 of 6 cards imported: 0 new, 1 updated, 5 skipped as already in the book.", 6},
        {"import them as new", CVCardImport::EDoubles::AsNew, &file, "6 of 6 cards imported.", 12},
    };
    for (const Row& row : rows) {
        const std::uint32_t user = ++m_nUser;
        CVCardImport import(*m_pRecords);
        ASSERT_EQ(import.ImportFile(file, user).Summary(), "6 of 6 cards imported.") << row.name;
        const std::map<std::string, AddressRecord> before = Stored(user);
        std::size_t asked = 0;
        const CImportResult second =
            import.ImportFile(*row.second, user, [&](std::size_t doubles, std::size_t cards) {
                ++asked;
                EXPECT_EQ(doubles, 6u) << row.name;
                EXPECT_EQ(cards, 6u) << row.name;
                return row.answer;
            });
        EXPECT_EQ(asked, 1u) << row.name;
        EXPECT_EQ(second.Summary(), row.summary) << row.name << ": " << second.Text();
        RecordMap all;
        ASSERT_TRUE(m_pRecords->FindRecords("user_id", CAppFolder::UserIdText(user), "=", &all));
        EXPECT_EQ(all.size(), row.records) << row.name;
        const std::map<std::string, AddressRecord> after = Stored(user);
        for (const auto& entry : before) {
            const AddressRecord& was = entry.second;
            const AddressRecord& now = after.at(entry.first);
            if (row.second == &changedFile && entry.first == "Omar") {
                // Merged: the record's own mobile stays, the card's other one and its
                // nickname join its More details.
                EXPECT_EQ(now.mobile, was.mobile);
                CRecordDetails merged = was.moreDetails;
                merged.push_back({"TEL", "TYPE=cell", "+49 151 9999999"});
                merged.push_back({"NICKNAME", "", "Omi"});
                EXPECT_EQ(now.moreDetails, merged);
                continue;
            }
            if (row.answer == CVCardImport::EDoubles::AsNew) continue;
            EXPECT_EQ(now.moreDetails, was.moreDetails) << row.name << ": " << entry.first;
            EXPECT_EQ(now.Notes, was.Notes) << row.name << ": " << entry.first;
            EXPECT_EQ(now.user_image, was.user_image) << row.name << ": " << entry.first;
        }
    }
}

// Photos that together weigh far more than one answer of the gateway may hold: the export
// asks for fewer records at a time and writes every card.
TEST_F(VCardWritersTest, AnExportOfHeavyPhotosWritesEveryCard) {
    // A picture of noise compresses badly: some 730 KB.
    constexpr int kSide = 800;
    std::vector<unsigned char> pixels(kSide * kSide * 3);
    std::uint32_t seed = 7;
    for (unsigned char& p : pixels) p = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 24);
    std::string photo;
    std::string error;
    ASSERT_TRUE(CJpegEncoder::Encode(pixels.data(), kSide, kSide, 3, photo, error, 0, 95)) << error;
    ASSERT_GT(photo.size(), 700u * 1024) << photo.size();
    ASSERT_LT(photo.size(), 1024u * 1024) << photo.size();
    constexpr int kRecords = 110;
    for (int i = 0; i < kRecords; ++i) {
        AddressRecord r;
        r.CLSID = CPlatformGuid::NewGuidText();
        r.user_id = m_nUser;
        r.firstName = "Heavy" + std::to_string(i);
        r.user_image = photo;
        ASSERT_TRUE(m_pRecords->InsertRecord(r, &error)) << error;
    }
    CVCardExport exporter(*m_pRecords);
    const std::string path = m_app / "heavy.vcf";
    const CVCardExportResult result = exporter.ExportFile(path, m_nUser, CVCardFindCriterion(), CVCardWriter::Version::V4_0);
    ASSERT_TRUE(result.m_bWritten) << result.Headline();
    EXPECT_EQ(result.m_nRecords, static_cast<std::size_t>(kRecords));
    const CReadOutcome read = ReadText([&] {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }());
    ASSERT_EQ(read.m_vCards.size(), static_cast<std::size_t>(kRecords));
    for (const CVCard& card : read.m_vCards) {
        AddressRecord back;
        CVCardMapping::CReport report;
        std::string refusal;
        ASSERT_TRUE(CVCardMapping::CardToRecord(card, back, report, refusal)) << refusal;
        ASSERT_EQ(back.user_image, photo) << "each photo whole, byte for byte";
    }
}
