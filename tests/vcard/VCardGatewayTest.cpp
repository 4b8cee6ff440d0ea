// Import and export of vCard files against the real gateway and its database: what goes
// in, what is refused and why, keys from UIDs, the owner, the find criterion, the worker's
// progress and stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../foundation/CAppFolder.h"
#include "../../foundation/CCodecs.h"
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

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string Base64(const std::string& bytes) {
    std::string out;
    for (char c : CCodecs::Base64Encode(bytes)) {
        if (c != '\n') out += c;
    }
    return out;
}

class VCardGatewayTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGatewayProcess& gateway = CGatewayProcess::Shared();
        ASSERT_TRUE(gateway.IsRunning()) << gateway.Error();
        m_app.WriteClientConfig(gateway.BaseUrl(), "300");
        m_pRecords = std::make_unique<CAutoCode_User>();
        static std::uint32_t s_nextUser = 41000;
        m_nUser = ++s_nextUser;
    }

    // The user's records by first name.
    std::map<std::string, AddressRecord> RecordsOf(std::uint64_t user) {
        RecordMap found;
        EXPECT_TRUE(m_pRecords->FindRecords("user_id", CAppFolder::UserIdText(user), "=", &found));
        std::map<std::string, AddressRecord> byName;
        for (const auto& entry : found) byName[entry.second.firstName] = entry.second;
        return byName;
    }

    // Many light records of one user straight through the table, for the long runs.
    void SeedMany(std::uint32_t user, int count) {
        for (int start = 0; start < count; start += 500) {
            std::string sql = "INSERT INTO quorvendal_addressbook(CLSID, user_id, firstName, city) VALUES";
            for (int i = start; i < std::min(count, start + 500); ++i) {
                sql += (i == start ? "('" : ",('") + CPlatformGuid::NewGuidText() + "'," + std::to_string(user) +
                       ",'Seed" + std::to_string(i) + "','Lyon')";
            }
            std::string reply;
            ASSERT_TRUE(m_pRecords->ExecuteInsert(sql, reply)) << reply;
        }
    }

    CTestAppFolder m_app;
    std::unique_ptr<CAutoCode_User> m_pRecords;
    std::uint32_t m_nUser = 0;
};

}  // namespace

TEST_F(VCardGatewayTest, ImportStoresTheCardsOfTheUserAndSaysWhichWereRefused) {
    const std::string photo = Jpeg(10, 10, 250, 250, 0);
    const std::string uid = "7d444840-9dc0-11d1-b245-5ffdce74fad2";
    const std::string file = m_app / "contacts.vcf";
    WriteFile(file, Crlf("BEGIN:VCARD\nVERSION:3.0\nN:Lee;Ann;;;\nFN:Ann Lee\nUID:urn:uuid:" + uid +
                         "\nBDAY:1985-04-15\nTEL;TYPE=CELL:0151 1\nX-SKYPE:ann\nNOTE:O'Brien\\, \"quoted\" \\\\ end\n"
                         "PHOTO;ENCODING=b;TYPE=JPEG:" + Base64(photo) + "\nEND:VCARD\n"
                         "BEGIN:VCARD\nVERSION:3.0\nFN:Nobody Ends\n"
                         "BEGIN:VCARD\nVERSION:2.1\nN;ENCODING=QUOTED-PRINTABLE:Bad=G1;QP\nEND:VCARD\n"
                         "BEGIN:VCARD\nVERSION:4.0\nFN:Bob Birthdayless\nEMAIL;TYPE=work:bob@work.example\n"
                         "BDAY:--0229\nEND:VCARD\n"
                         "BEGIN:VCARD\nVERSION:3.0\nFN:Ann Again\nUID:" + uid + "\nEND:VCARD\n"));
    CVCardImport import(*m_pRecords);
    const CImportResult result = import.ImportFile(file, m_nUser);

    // A damaged quoted-printable escape costs neither the card nor the rest of the value.
    EXPECT_EQ(result.Summary(), "3 of 5 cards imported, 2 refused.");
    const std::vector<CImportResult::CItem>& refused = result.RefusedItems();
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].m_nNumber, 2u);
    EXPECT_EQ(refused[0].m_strName, "Nobody Ends");
    EXPECT_NE(refused[0].m_strText.find("no END:VCARD"), std::string::npos);
    EXPECT_EQ(refused[1].m_nNumber, 5u);
    EXPECT_EQ(refused[1].m_strText, "the address book already holds this card (UID " + uid + ")");
    EXPECT_TRUE(result.SkippedColumns().empty());
    EXPECT_EQ(result.DetailColumns(), (std::vector<std::pair<std::string, std::size_t>>{{"X-SKYPE", 1}, {"BDAY", 1}}));
    ASSERT_EQ(result.NoticedItems().size(), 1u);
    EXPECT_EQ(result.NoticedItems()[0].m_nNumber, 3u);
    EXPECT_NE(result.NoticedItems()[0].m_strText.find("bad quoted-printable \"=G1\"; the text was kept as it stands"),
              std::string::npos)
        << result.NoticedItems()[0].m_strText;
    const std::string text = result.Text();
    EXPECT_NE(text.find("\n2 cards refused:\n- card 2 \"Nobody Ends\" (line 12): "), std::string::npos) << text;
    EXPECT_NE(text.find("\nKept in More details: X-SKYPE (1), BDAY (1)"), std::string::npos) << text;

    std::map<std::string, AddressRecord> stored = RecordsOf(m_nUser);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored["QP"].lastName, "Bad=G1") << "the damaged escape as it stands";
    const AddressRecord& ann = stored["Ann"];
    EXPECT_EQ(ann.CLSID, uid);
    EXPECT_EQ(ann.user_id, m_nUser);
    EXPECT_EQ(ann.lastName, "Lee");
    EXPECT_EQ(ann.birthday, "1985-04-15 00:00:00");
    EXPECT_EQ(ann.mobile, "0151 1");
    EXPECT_EQ(ann.Notes, "O'Brien, \"quoted\" \\ end");
    EXPECT_EQ(ann.user_image, photo);
    const AddressRecord& bob = stored["Bob Birthdayless"];
    EXPECT_EQ(bob.comp_Email, "bob@work.example");
    EXPECT_EQ(CVCardMapping::GuidFromUid(bob.CLSID), bob.CLSID) << "a new GUID as the key";
    EXPECT_EQ(bob.birthday, "") << "no wrong date: the column stays empty (NULL reads as no text)";
    CRecordDetails bobDetails;
    ASSERT_TRUE(m_pRecords->FindDetails(m_nUser, bob.CLSID, bobDetails));
    EXPECT_EQ(bobDetails, CRecordDetails{CRecordDetail("BDAY", "", "--0229")}) << "a birthday without a year";
    CRecordDetails annDetails;
    ASSERT_TRUE(m_pRecords->FindDetails(m_nUser, ann.CLSID, annDetails));
    EXPECT_EQ(annDetails, CRecordDetails{CRecordDetail("X-SKYPE", "", "ann")});

    // Another user importing the same card: the UID is taken by someone else's record, so
    // the card gets a key of its own.
    const CImportResult other = import.ImportFile(file, m_nUser + 500000);
    EXPECT_EQ(other.Imported(), 4u) << other.Text();
    const std::map<std::string, AddressRecord> theirs = RecordsOf(m_nUser + 500000);
    ASSERT_EQ(theirs.count("Ann"), 1u);
    EXPECT_NE(theirs.at("Ann").CLSID, uid);
    EXPECT_EQ(RecordsOf(m_nUser).size(), 3u);
}

TEST_F(VCardGatewayTest, FilesThatGiveNoCards) {
    CVCardImport import(*m_pRecords);
    const std::string empty = m_app / "empty.vcf";
    WriteFile(empty, "just some text\r\n");
    const CImportResult none = import.ImportFile(empty, m_nUser);
    EXPECT_EQ(none.Summary(), "0 of 0 cards imported: the file holds none.");
    EXPECT_EQ(none.Notes(), std::vector<std::string>{"Text outside any card was passed over: line 1."});
    // Text between and after cards is named by its lines.
    WriteFile(empty, Crlf("a heading\nof two lines\nBEGIN:VCARD\nVERSION:3.0\nFN:In\nEND:VCARD\nstray\n\ntrailer\n"));
    EXPECT_EQ(import.ImportFile(empty, m_nUser).Notes(),
              std::vector<std::string>{"Text outside any card was passed over: lines 1-2, 7, 9."});
    const CImportResult missing = import.ImportFile(m_app / "missing.vcf", m_nUser);
    EXPECT_EQ(missing.End(), CImportResult::EEnd::Failed);
    EXPECT_EQ(missing.Summary().rfind("Nothing was imported: cannot open", 0), 0u) << missing.Summary();

    // A UTF-16 file (as some programs save) reads like any other.
    std::string utf16 = "\xFF\xFE";
    for (char c : Crlf("BEGIN:VCARD\nVERSION:3.0\nFN:Wide\nEND:VCARD\n")) utf16 += std::string{c, '\0'};
    WriteFile(m_app / "wide.vcf", utf16);
    EXPECT_EQ(import.ImportFile(m_app / "wide.vcf", m_nUser).Summary(), "1 of 1 card imported.");
    EXPECT_EQ(RecordsOf(m_nUser).count("Wide"), 1u);
}

TEST_F(VCardGatewayTest, ExportWritesTheUsersRecordsWhichImportBackUnchanged) {
    AddressRecord full;
    full.CLSID = CPlatformGuid::NewGuidText();
    full.user_id = m_nUser;
    full.firstName = "Zo\xC3\xAB";
    full.lastName = "O'Brien; d\xE2\x80\x99" "Arc";
    full.street = "12 Main St, Rear\nApt 4";
    full.city = "Lyon";
    full.postalCode = "69001";
    full.address = "Rh\xC3\xB4ne\nFrance";
    full.birthday = "1985-04-15 00:00:00";
    full.mobile = "+33 6 12";
    full.email = "zoe@home.example";
    full.company = "Acme, Ltd.";
    full.comp_job_title = "Buyer";
    full.comp_street = "1 Dock";
    full.comp_city = "Leeds";
    full.comp_postalcode = "LS1";
    full.comp_country = "UK";
    full.comp_phone = "+44 1";
    full.comp_Mobile = "+44 2";
    full.comp_Email = "zoe@acme.example";
    full.comp_Web = "https://acme.example/?a=1,2";
    full.comp_web_Login_ID = "zoe";
    full.comp_web_LogPwd = "never-exported";
    full.Notes = "two\nlines; with \\ marks";
    full.user_image = Jpeg(8, 8, 0, 128, 255);
    std::string message;
    ASSERT_TRUE(m_pRecords->InsertRecord(full, &message)) << message;
    AddressRecord other = full;
    other.CLSID = CPlatformGuid::NewGuidText();
    other.firstName = "Max";
    other.city = "Paris";
    ASSERT_TRUE(m_pRecords->InsertRecord(other, &message)) << message;
    AddressRecord stranger = full;
    stranger.CLSID = CPlatformGuid::NewGuidText();
    stranger.user_id = m_nUser + 700000;
    stranger.firstName = "Stranger";
    ASSERT_TRUE(m_pRecords->InsertRecord(stranger, &message)) << message;

    CVCardExport exporter(*m_pRecords);
    for (CVCardWriter::Version version : {CVCardWriter::Version::V4_0, CVCardWriter::Version::V3_0}) {
        const std::string name = version == CVCardWriter::Version::V4_0 ? "4.0" : "3.0";
        const std::string path = m_app / ("all-" + name + ".vcf");
        const CVCardExportResult result = exporter.ExportFile(path, m_nUser, CVCardFindCriterion(), version);
        ASSERT_TRUE(result.m_bWritten) << result.Headline();
        EXPECT_EQ(result.Headline(), "2 records written to " + path + " (vCard " + name + ")");
        const std::string text = ReadFile(path);
        EXPECT_EQ(text.find("Stranger"), std::string::npos) << "another user's record";
        EXPECT_EQ(text.find("never-exported"), std::string::npos);

        // Into a fresh user: the same values, keys of their own.
        const std::uint32_t reader = m_nUser + (version == CVCardWriter::Version::V4_0 ? 200000 : 300000);
        CVCardImport import(*m_pRecords);
        EXPECT_EQ(import.ImportFile(path, reader).Summary(), "2 of 2 cards imported.") << name;
        std::map<std::string, AddressRecord> back = RecordsOf(reader);
        ASSERT_EQ(back.count("Zo\xC3\xAB"), 1u) << name;
        AddressRecord copy = back["Zo\xC3\xAB"];
        EXPECT_NE(copy.CLSID, full.CLSID) << name << ": the key belongs to the first user's record";
        for (const std::string& column : AddressRecord::ColumnNames()) {
            const std::string* want = full.TextField(column);
            if (want == nullptr || column == "CLSID" || column == "server_cfg_file") continue;
            // The home region and country (an earlier version's `address`) come back as the home
            // address's part in More details.
            const bool gone = column == "comp_web_Login_ID" || column == "comp_web_LogPwd" || column == "address";
            EXPECT_EQ(*copy.TextField(column), gone ? std::string() : *want) << name << ", column " << column;
        }
        CRecordDetails details;
        ASSERT_TRUE(m_pRecords->FindDetails(reader, copy.CLSID, details));
        EXPECT_EQ(details, CRecordDetails{CRecordDetail::ColumnsPart("ADR", "home",
                                                                     {"", "", "", "", "Rh\xC3\xB4ne", "", "France"})})
            << name;
        EXPECT_EQ(copy.user_image, full.user_image) << name;
    }

    // The find in force: only the records it matches.
    const std::string lyon = m_app / "lyon.vcf";
    CVCardFindCriterion criterion{"city", "=", "Lyon"};
    const CVCardExportResult found = exporter.ExportFile(lyon, m_nUser, criterion, CVCardWriter::Version::V4_0);
    EXPECT_EQ(found.m_nRecords, 1u) << found.Headline();
    EXPECT_NE(ReadFile(lyon).find("FN:Zo\xC3\xAB"), std::string::npos);
    CVCardFindCriterion like{"firstname", " LIKE ", "M%"};
    EXPECT_EQ(exporter.ExportFile(m_app / "m.vcf", m_nUser, like, CVCardWriter::Version::V4_0).m_nRecords, 1u);

    // A criterion that names no column sends nothing and writes no file.
    const std::string bad = m_app / "bad.vcf";
    CVCardFindCriterion hostile{"city='x' or 1=1 -- ", "=", "x"};
    const CVCardExportResult refused = exporter.ExportFile(bad, m_nUser, hostile, CVCardWriter::Version::V4_0);
    EXPECT_FALSE(refused.m_bWritten);
    EXPECT_FALSE(std::filesystem::exists(bad));
    EXPECT_NE(refused.Headline().find("names no column"), std::string::npos) << refused.Headline();
    // A file that cannot be written says why, and an earlier file stays as it was.
    const CVCardExportResult unwritable = exporter.ExportFile(m_app / "no/such/folder/x.vcf", m_nUser,
                                                              CVCardFindCriterion(), CVCardWriter::Version::V4_0);
    EXPECT_FALSE(unwritable.m_bWritten);
    EXPECT_NE(unwritable.Headline().find("vCard export failed: "), std::string::npos);
}

// An export that finds no records leaves the chosen file as it was and says so in the CSV
// export's words.
TEST_F(VCardGatewayTest, AnExportOfNoRecordsWritesNothing) {
    SeedMany(m_nUser, 1);
    const std::string path = m_app / "kept.vcf";
    WriteFile(path, "an earlier file");
    CVCardExport exporter(*m_pRecords);
    const struct {
        const char* name;
        std::uint64_t user;
        CVCardFindCriterion criterion;
    } rows[] = {
        {"a user without records", m_nUser + 900000, CVCardFindCriterion()},
        {"a find that matches none", m_nUser, CVCardFindCriterion{"city", "=", "Nowhere"}},
    };
    for (const auto& row : rows) {
        const CVCardExportResult result = exporter.ExportFile(path, row.user, row.criterion, CVCardWriter::Version::V4_0);
        EXPECT_FALSE(result.m_bWritten) << row.name;
        EXPECT_EQ(result.Headline(), CAutoCode_User::kNoRecordsToExport) << row.name;
        EXPECT_EQ(ReadFile(path), "an earlier file") << row.name;
    }
    EXPECT_EQ(exporter.ExportFile(path, m_nUser, CVCardFindCriterion(), CVCardWriter::Version::V4_0).m_nRecords, 1u);
}

// The worker's texts in the words it is given: the progress of either direction and the
// import's closing summary.
TEST_F(VCardGatewayTest, WorkerTellsItsProgressInTheWordsItIsGiven) {
    std::string text;
    for (int i = 0; i < 3; ++i)
        text += Crlf("BEGIN:VCARD\nVERSION:3.0\nN:Karte;K" + std::to_string(i) + ";;;\nEND:VCARD\n");
    const std::string file = m_app / "worte.vcf";
    WriteFile(file, text);
    CVCardProgressWording wording;
    wording.m_strReading = "Lese {path}";
    wording.m_strImporting = "Importiere Karte {card} ({percent} %)";
    wording.m_strExporting = "Exportiere ({done}/{total})";
    wording.m_import.m_strCounts = "{imported} von {total} {items} importiert";
    wording.m_import.m_strItems = "Karten";
    CVCardImport import(*m_pRecords);
    ASSERT_TRUE(import.Start(file, m_nUser + 900000, wording));
    std::vector<std::string> seen;
    std::string status;
    while (import.NextStatus(status)) {
        if (!status.empty()) seen.push_back(status);
        else std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], "Lese " + file);
    EXPECT_EQ(seen[1].rfind("Importiere Karte 1 (", 0), 0u) << seen[1];
    EXPECT_EQ(seen.back(), "3 von 3 Karten importiert.");

    CVCardExport exporter(*m_pRecords);
    ASSERT_TRUE(exporter.Start(m_app / "worte-aus.vcf", m_nUser + 900000, CVCardFindCriterion(),
                               CVCardWriter::Version::V4_0, wording));
    std::string first;
    while (exporter.NextStatus(status)) {
        if (first.empty() && !status.empty()) first = status;
        if (status.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(first, "Exportiere (0/3)");
}

TEST_F(VCardGatewayTest, WorkerShowsProgressAndStopsBeforeTheNextCard) {
    // Long enough that a stop asked for after the first card lands well before the end.
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += Crlf("BEGIN:VCARD\nVERSION:3.0\nN:Card;N" + std::to_string(i) + ";;;\nEND:VCARD\n");
    const std::string file = m_app / "long.vcf";
    WriteFile(file, text);
    CVCardImport import(*m_pRecords);
    ASSERT_TRUE(import.Start(file, m_nUser));
    std::vector<std::string> seen;
    std::string status;
    bool asked = false;
    while (import.NextStatus(status)) {
        if (!status.empty()) seen.push_back(status);
        if (!asked && status.rfind("Importing card 3 ", 0) == 0) {
            import.Stop();
            asked = true;
        }
        if (status.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(asked);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], "Reading " + file);
    EXPECT_EQ(seen[1].rfind("Importing card 1 (", 0), 0u) << seen[1];
    const CImportResult result = import.Result();
    EXPECT_EQ(result.End(), CImportResult::EEnd::Stopped);
    EXPECT_GE(result.Imported(), 3u);
    EXPECT_LT(result.Imported(), 3000u);
    // The cards after the stop were never read: the count is of those read.
    EXPECT_EQ(result.Summary(), "Import stopped: " + std::to_string(result.Imported()) + " of the first " +
                                    std::to_string(result.Total()) + " cards imported.");
    EXPECT_EQ(seen.back(), result.Summary());
    EXPECT_EQ(RecordsOf(m_nUser).size(), result.Imported()) << "the card in flight went in whole, no more";

    SeedMany(m_nUser + 800000, 10000);
    CVCardExport exporter(*m_pRecords);
    const std::string out = m_app / "stopped.vcf";
    ASSERT_TRUE(exporter.Start(out, m_nUser + 800000, CVCardFindCriterion(), CVCardWriter::Version::V4_0));
    asked = false;
    std::string first;
    while (exporter.NextStatus(status)) {
        if (first.empty() && !status.empty()) first = status;
        if (!asked && status.rfind("Exporting records (1000 of 10000)", 0) == 0) {
            exporter.Stop();
            asked = true;
        }
        if (status.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(first, "Exporting records (0 of 10000)");
    ASSERT_TRUE(asked);
    EXPECT_TRUE(exporter.Result().m_bStopped);
    EXPECT_EQ(exporter.Result().Headline(), "vCard export stopped: no file written");
    EXPECT_FALSE(std::filesystem::exists(out));
}
