// The writer: folding, escapes, what a card holds, the round trip through our own reader,
// and the cross-check of written files with Python's vobject.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../vcard/CVCardWriter.h"
#include "CTestAppFolder.h"
#include "../../foundation/CCharsetConverter.h"
#include "VCardTestSupport.h"

using namespace vcardtest;

namespace {

std::vector<std::string> PhysicalLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// A record with every mapped column filled with values that need care.
AddressRecord AwkwardRecord() {
    AddressRecord r;
    r.CLSID = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
    r.firstName = "Zo\xC3\xAB, \"Jo\"";
    r.lastName = "O'Brien; d\xE2\x80\x99" "Arc";
    r.street = "12 Main St, Rear\nApt 4\nc/o Back\\door";
    r.postalCode = "62701";
    r.city = "Springfield";
    r.address = "Illinois\nUSA";
    r.birthday = "1985-04-15 10:30:05";
    r.mobile = "+49 151 1234567";
    r.email = "zoe@home.example";
    r.company = "Acme; Sons, Ltd.";
    r.comp_job_title = "Head \\ of \\n things";
    r.comp_street = "1 Dock Rd";
    r.comp_city = "Leeds";
    r.comp_postalcode = "LS1 4AP";
    r.comp_country = "United Kingdom";
    r.comp_phone = "+44 113 496 0000";
    r.comp_Mobile = "+44 7700 900000";
    r.comp_Email = "zoe@acme.example";
    r.comp_Web = "https://acme.example/a,b;c?d=\\e";
    for (int i = 0; i < 120; ++i) r.Notes += "\xE6\x97\xA5";  // three-byte characters across many folds
    r.Notes += "\r\nsecond line, with; marks \\ end";
    r.user_image = Jpeg(16, 16, 30, 60, 200);
    return r;
}

// The columns a card carries, compared after the round trip.
const char* const kMappedColumns[] = {"CLSID", "firstName", "lastName", "street", "postalCode", "city", "address",
                                      "birthday", "mobile", "email", "company", "comp_job_title", "comp_street",
                                      "comp_city", "comp_postalcode", "comp_country", "comp_phone", "comp_Mobile",
                                      "comp_Email", "comp_Web", "Notes"};

}  // namespace

TEST(VCardWriter, FoldsAt75OctetsNeverInsideACharacter) {
    struct Row {
        const char* name;
        std::string line;
    };
    std::string mixed = "NOTE:";
    for (int i = 0; i < 40; ++i) mixed += i % 3 == 0 ? "a" : i % 3 == 1 ? "\xC3\xA9" : "\xF0\x9F\x98\x80";
    const std::vector<Row> rows = {
        {"short", "FN:Ann"},
        {"exactly 75 octets", "NOTE:" + std::string(70, 'x')},
        {"76 octets", "NOTE:" + std::string(71, 'x')},
        {"long ASCII", "NOTE:" + std::string(1000, 'x')},
        {"two-byte characters straddling every cut", "NOTE:x" + [] {
             std::string s;
             for (int i = 0; i < 200; ++i) s += "\xC3\xA9";
             return s;
         }()},
        {"one-, two- and four-byte characters mixed", mixed},
    };
    for (const Row& row : rows) {
        const std::string folded = CVCardWriter::FoldLine(row.line);
        ASSERT_GE(folded.size(), 2u);
        EXPECT_EQ(folded.substr(folded.size() - 2), "\r\n") << row.name;
        std::string unfolded;
        const std::vector<std::string> lines = PhysicalLines(folded);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(lines[i].size(), 75u) << row.name << ", line " << i;
            if (i > 0) {
                ASSERT_FALSE(lines[i].empty());
                EXPECT_EQ(lines[i][0], ' ') << row.name;
            }
            const std::string content = i == 0 ? lines[i] : lines[i].substr(1);
            EXPECT_TRUE(CCharsetConverter::IsValidUtf8(content)) << row.name << ": line " << i << " splits a character";
            unfolded += content;
        }
        EXPECT_EQ(unfolded, row.line) << row.name;
    }
    // Bytes that belong to no character (a run of continuation bytes longer than a line) are
    // cut where they stand: the folding ends, and every byte comes back.
    const std::string stray = "NOTE:" + std::string(300, '\x80') + "end";
    const std::vector<std::string> strayLines = PhysicalLines(CVCardWriter::FoldLine(stray));
    std::string rejoined;
    for (std::size_t i = 0; i < strayLines.size(); ++i) {
        EXPECT_LE(strayLines[i].size(), 75u);
        rejoined += i == 0 ? strayLines[i] : strayLines[i].substr(1);
    }
    EXPECT_EQ(rejoined, stray);
    EXPECT_EQ(PhysicalLines(CVCardWriter::FoldLine("NOTE:" + std::string(70, 'x'))).size(), 1u);
    EXPECT_EQ(PhysicalLines(CVCardWriter::FoldLine("NOTE:" + std::string(71, 'x'))).size(), 2u);
}

TEST(VCardWriter, EscapesTextButNotUris) {
    EXPECT_EQ(CVCardWriter::EscapeText("a,b;c\\d\ne\r\nf\rg"), "a\\,b\\;c\\\\d\\ne\\nf\\ng");
    EXPECT_EQ(CVCardWriter::EscapeUri("https://x.example/a,b;c\\d\ne"), "https://x.example/a\\,b;c\\\\d\\ne");
}

TEST(VCardWriter, CardHoldsTheMappedColumnsAndNeverTheWebPassword) {
    AddressRecord r;
    r.CLSID = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
    r.firstName = "Ann";
    r.lastName = "Lee";
    r.mobile = "0151 1";
    r.comp_phone = "030 2";
    r.comp_Mobile = "0170 3";
    r.email = "ann@home.example";
    r.comp_Email = "ann@work.example";
    r.birthday = "1985-04-15 00:00:00";
    r.comp_web_Login_ID = "annlee";
    r.comp_web_LogPwd = "s3cret-pw";
    r.user_image = Jpeg(4, 4, 1, 2, 3);

    const std::string v4 = CVCardWriter::WriteCard(r, CVCardWriter::Version::V4_0);
    const std::vector<std::string> lines4 = PhysicalLines(v4);
    ASSERT_GE(lines4.size(), 4u);
    EXPECT_EQ(lines4[0], "BEGIN:VCARD");
    EXPECT_EQ(lines4[1], "VERSION:4.0");
    EXPECT_EQ(lines4[2], "FN:Ann Lee");
    EXPECT_EQ(lines4[3], "N:Lee;Ann;;;");
    EXPECT_EQ(lines4[4], "UID:urn:uuid:3f2504e0-4f89-41d3-9a0c-0305e82c3301");
    for (const char* expected : {"TEL;TYPE=cell:0151 1", "TEL;TYPE=work,voice:030 2", "TEL;TYPE=work,cell:0170 3",
                                 "EMAIL;TYPE=home:ann@home.example", "EMAIL;TYPE=work:ann@work.example",
                                 "BDAY:19850415"}) {
        EXPECT_NE(std::find(lines4.begin(), lines4.end(), expected), lines4.end()) << expected;
    }
    // The data: URI as RFC 6350 writes it, its comma unescaped.
    EXPECT_NE(v4.find("PHOTO:data:image/jpeg;base64,/9j/"), std::string::npos);
    EXPECT_EQ(lines4.back(), "END:VCARD");

    const std::string v3 = CVCardWriter::WriteCard(r, CVCardWriter::Version::V3_0);
    const std::vector<std::string> lines3 = PhysicalLines(v3);
    for (const char* expected : {"VERSION:3.0", "UID:3f2504e0-4f89-41d3-9a0c-0305e82c3301", "TEL;TYPE=CELL:0151 1",
                                 "EMAIL;TYPE=INTERNET,HOME:ann@home.example", "BDAY:1985-04-15"}) {
        EXPECT_NE(std::find(lines3.begin(), lines3.end(), expected), lines3.end()) << expected;
    }
    EXPECT_NE(v3.find("PHOTO;ENCODING=b;TYPE=JPEG:/9j/"), std::string::npos);

    for (const std::string* card : {&v4, &v3}) {
        EXPECT_EQ(card->find("s3cret-pw"), std::string::npos);
        EXPECT_EQ(card->find("annlee"), std::string::npos);
    }

    // Empty columns write nothing; a birthday that is no date (a NULL from the table reads as
    // "null") writes no BDAY.
    AddressRecord bare;
    bare.firstName = "Solo";
    bare.birthday = "null";
    EXPECT_EQ(CVCardWriter::WriteCard(bare, CVCardWriter::Version::V4_0),
              "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Solo\r\nN:;Solo;;;\r\nEND:VCARD\r\n");
}

TEST(VCardWriter, WrittenCardsReadBackWithTheSameValues) {
    const AddressRecord original = AwkwardRecord();
    AddressRecord plainKey = original;
    plainKey.CLSID = "s000000042";  // a key made by a CSV import: no GUID, so a new one on import
    plainKey.birthday = "1990-01-02 00:00:00";
    for (CVCardWriter::Version version : {CVCardWriter::Version::V4_0, CVCardWriter::Version::V3_0}) {
        const char* name = version == CVCardWriter::Version::V4_0 ? "4.0" : "3.0";
        const std::string text = CVCardWriter::WriteCard(original, version) + CVCardWriter::WriteCard(plainKey, version);
        for (const std::string& line : PhysicalLines(text)) EXPECT_LE(line.size(), 75u) << name;
        const CReadOutcome outcome = ReadText(text);
        ASSERT_EQ(outcome.m_vCards.size(), 2u) << name;
        ASSERT_TRUE(outcome.m_vBroken.empty()) << name;
        for (std::size_t c = 0; c < 2; ++c) {
            const AddressRecord& expected = c == 0 ? original : plainKey;
            AddressRecord back;
            CVCardMapping::CReport report;
            std::string refusal;
            ASSERT_TRUE(CVCardMapping::CardToRecord(outcome.m_vCards[c], back, report, refusal)) << refusal;
            EXPECT_TRUE(report.m_vNotes.empty()) << name << ": " << report.m_vNotes[0];
            EXPECT_TRUE(report.m_mapUnmapped.empty()) << name;
            // The home region and country of an earlier version's `address` come back as the
            // home address's part in More details, and a key that is no GUID as the card's UID.
            CRecordDetails details{CRecordDetail::ColumnsPart("ADR", "home", {"", "", "", "", "Illinois", "", "USA"})};
            if (c == 1) details.emplace_back("UID", version == CVCardWriter::Version::V4_0 ? "VALUE=text" : "", "s000000042");
            EXPECT_EQ(back.moreDetails, details) << name;
            for (const char* column : kMappedColumns) {
                std::string want = *expected.TextField(column);
                if (std::string(column) == "address") want.clear();
                if (std::string(column) == "Notes") want.replace(want.find("\r\n"), 2, "\n");  // line breaks as LF
                if (std::string(column) == "CLSID" && c == 1) want.clear();
                EXPECT_EQ(*back.TextField(column), want) << name << ", card " << c << ", column " << column;
            }
            EXPECT_EQ(back.user_image, expected.user_image) << name;
        }
    }
}

TEST(VCardWriter, VobjectReadsWrittenFiles) {
    const std::string python = PythonWithVobject();
    ASSERT_FALSE(python.empty()) << "python3 with vobject (python3-vobject) is needed for this check";
    CTestAppFolder folder;
    const AddressRecord awkward = AwkwardRecord();
    AddressRecord plain;
    plain.CLSID = "9b2f0a5e-0c4d-4f7a-8e1b-2d3c4b5a6978";
    plain.firstName = "Ann";
    plain.lastName = "Lee";
    plain.email = "ann@example.org";
    // Prints, per card, the formatted, given and family names, the e-mails, the note, the
    // web address and the photo's size, one JSON list per line. vobject reads PHOTO as a
    // 3.0 text and cuts a data: URI at its comma, so the photo comes from its line parser.
    const std::string script =
        "import sys, io, json, base64, vobject\n"
        "text = open(sys.argv[1], encoding='utf-8', newline='').read()\n"
        "photos = []\n"
        "for line, _ in vobject.base.getLogicalLines(io.StringIO(text)):\n"
        "    name, params, value, group = vobject.base.parseLine(line)\n"
        "    if name.upper() == 'BEGIN': photos.append(b'')\n"
        "    if name.upper() == 'PHOTO':\n"
        "        photos[-1] = base64.b64decode(value.split(',', 1)[1] if value.startswith('data:') else value)\n"
        "for card, photo in zip(vobject.readComponents(text, validate=False), photos):\n"
        "    n = card.n.value\n"
        "    mails = sorted(e.value for e in card.contents.get('email', []))\n"
        "    note = card.note.value if 'note' in card.contents else ''\n"
        "    url = card.url.value if 'url' in card.contents else ''\n"
        "    print(json.dumps([card.fn.value, n.given, n.family, mails, note, url, len(photo)]))\n";
    const std::string scriptPath = folder.Path() + "/read.py";
    std::ofstream(scriptPath) << script;
    for (CVCardWriter::Version version : {CVCardWriter::Version::V4_0, CVCardWriter::Version::V3_0}) {
        const char* name = version == CVCardWriter::Version::V4_0 ? "4.0" : "3.0";
        const std::string file = folder.Path() + "/cards-" + name + ".vcf";
        std::ofstream(file, std::ios::binary)
            << CVCardWriter::WriteCard(awkward, version) << CVCardWriter::WriteCard(plain, version);
        int status = 0;
        const std::string out = RunCommand(python + " " + scriptPath + " " + file + " 2>&1", status);
        ASSERT_EQ(status, 0) << name << ": vobject failed:\n" << out;
        std::istringstream lines(out);
        std::string first, second;
        std::getline(lines, first);
        std::getline(lines, second);
        std::string note;
        for (int i = 0; i < 120; ++i) note += "\\u65e5";
        note += "\\nsecond line, with; marks \\\\ end";
        EXPECT_EQ(first, "[\"Zo\\u00eb, \\\"Jo\\\" O'Brien; d\\u2019Arc\", \"Zo\\u00eb, \\\"Jo\\\"\", \"O'Brien; d\\u2019Arc\", "
                         "[\"zoe@acme.example\", \"zoe@home.example\"], \"" + note + "\", \"https://acme.example/a,b;c?d=\\\\e\", " +
                             std::to_string(awkward.user_image.size()) + "]")
            << name;
        EXPECT_EQ(second, "[\"Ann Lee\", \"Ann\", \"Lee\", [\"ann@example.org\"], \"\", \"\", 0]") << name;
    }
}

// The further values go out as they were kept: a birthday without a year in each version's
// form, a labelled value in an item group with its X-ABLabel, the parts of N, ADR and ORG
// inside their properties, a stored UID instead of the key.
TEST(VCardWriter, FurtherValuesGoOutAsTheyCame) {
    AddressRecord r;
    r.CLSID = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
    r.firstName = "Maja";
    r.lastName = "Lindqvist";
    r.company = "Nordic AB";
    r.city = "Lund";
    r.moreDetails = {CRecordDetail::ColumnsPart("N", "", {"", "", "Sofia", "", ""}),
                     CRecordDetail::ColumnsPart("ORG", "", {"", "Sales"}),
                     CRecordDetail::ColumnsPart("ADR", "home", {"", "", "", "", "", "", "Sweden"}),
                     {"BDAY", "", "--1103"},
                     {"TEL", "", "+46 498 12", "Holiday house"},
                     {"X-SOCIALPROFILE", "TYPE=twitter", "x-apple:majsan"},
                     {"UID", "", "apple-42@host"}};
    const std::vector<std::string> v4 = PhysicalLines(CVCardWriter::WriteCard(r, CVCardWriter::Version::V4_0));
    const std::vector<std::string> v3 = PhysicalLines(CVCardWriter::WriteCard(r, CVCardWriter::Version::V3_0));
    for (const auto* lines : {&v4, &v3}) {
        for (const char* expected : {"FN:Maja Sofia Lindqvist", "N:Lindqvist;Maja;Sofia;;", "UID:apple-42@host",
                                     lines == &v4 ? "ADR;TYPE=home:;;;Lund;;;Sweden" : "ADR;TYPE=HOME:;;;Lund;;;Sweden",
                                     "ORG:Nordic AB;Sales",
                                     "item1.TEL:+46 498 12", "item1.X-ABLabel:Holiday house",
                                     "X-SOCIALPROFILE;TYPE=twitter:x-apple:majsan"}) {
            EXPECT_NE(std::find(lines->begin(), lines->end(), expected), lines->end()) << expected;
        }
        // A part never goes out on its own.
        EXPECT_EQ(std::count_if(lines->begin(), lines->end(),
                                [](const std::string& l) { return l.find("X-CORVINADEX") != std::string::npos; }),
                  0);
    }
    EXPECT_NE(std::find(v4.begin(), v4.end(), "BDAY:--1103"), v4.end());
    EXPECT_NE(std::find(v3.begin(), v3.end(), "BDAY;X-APPLE-OMIT-YEAR=1604:1604-11-03"), v3.end());
    // A whole birthday in the column wins over one without a year.
    r.birthday = "1985-11-03 00:00:00";
    const std::string dated = CVCardWriter::WriteCard(r, CVCardWriter::Version::V4_0);
    EXPECT_NE(dated.find("BDAY:19851103\r\n"), std::string::npos);
    EXPECT_EQ(dated.find("--1103"), std::string::npos);
}
