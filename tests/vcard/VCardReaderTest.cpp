// The reader and the mapping of read cards to records, on small fixtures written for the
// tests: unfolding, parameters, value decoding, the mapping table, broken cards and hostile
// input.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../../foundation/CCodecs.h"
#include "../../imaging/CPictureToJpeg.h"
#include "JpegTestDecode.h"
#include "VCardTestSupport.h"

using namespace vcardtest;

namespace {

std::string Base64(const std::string& bytes) {
    std::string text = CCodecs::Base64Encode(bytes);
    std::string out;
    for (char c : text) {
        if (c != '\n') out += c;
    }
    return out;
}

// Base64 text in lines of `width` characters, each led by `indent`.
std::string Base64Lines(const std::string& bytes, std::size_t width, const std::string& indent) {
    const std::string text = Base64(bytes);
    std::string out;
    for (std::size_t at = 0; at < text.size(); at += width) out += indent + text.substr(at, width) + "\r\n";
    return out;
}

// A card of one version around `body` (lines joined with CR LF).
std::string Card(const std::string& version, const std::string& body) {
    return Crlf("BEGIN:VCARD\nVERSION:" + version + "\n" + body + "END:VCARD\n");
}

}  // namespace

// Each row: a card as some program writes it, and the columns it must fill.
TEST(VCardReader, CardsOfEveryVersionFillTheirColumns) {
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::pair<std::string, std::string>> columns;
    };
    const std::vector<Row> rows = {
        {"2.1 quoted-printable with a soft break inside a two-byte and a three-byte character",
         Card("2.1",
              "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=\n=BCller;J=C3=BCrgen\n"
              "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Zeile eins=0D=0Azweite mit =E2=82=\n=AC 5\n"),
         {{"lastName", "M\xC3\xBCller"}, {"firstName", "J\xC3\xBCrgen"}, {"Notes", "Zeile eins\nzweite mit \xE2\x82\xAC 5"}}},
        {"2.1 bare quoted-printable word and a soft break before blanks",
         Card("2.1", "N:Doe;Jo\nNOTE;QUOTED-PRINTABLE:two=\n  blanks kept\n"),
         {{"Notes", "two  blanks kept"}}},
        {"Windows-1252 and ISO-8859-1 named by CHARSET",
         Card("2.1",
              "N;CHARSET=Windows-1252:Gar\xE7on;Ren\xE9\n"
              "NOTE;CHARSET=WINDOWS-1252;ENCODING=QUOTED-PRINTABLE:Preis =80 5 =96 bar\n"
              "ORG;CHARSET=ISO-8859-1:Stra\xDF" "e AG\n"),
         {{"lastName", "Gar\xC3\xA7on"}, {"firstName", "Ren\xC3\xA9"}, {"Notes", "Preis \xE2\x82\xAC 5 \xE2\x80\x93 bar"},
          {"company", "Stra\xC3\x9F" "e AG"}}},
        {"2.1 without CHARSET in a code page is read as Windows-1252",
         Card("2.1", "N:M\xFCller;Hans\n"), {{"lastName", "M\xC3\xBCller"}}},
        {"2.1 bare types choose the telephone columns",
         Card("2.1", "N:Doe;Jo\nTEL;CELL:0151 1\nTEL;WORK;VOICE:030 2\nTEL;CELL;WORK:0170 3\nTEL;FAX:030 9\n"),
         {{"mobile", "0151 1"}, {"comp_phone", "030 2"}, {"comp_Mobile", "0170 3"}}},
        {"3.0 grouped properties, TYPE lists and escapes",
         Card("3.0",
              "N:O'Neil;Anne;;;\nFN:Anne O'Neil\n"
              "item1.EMAIL;type=INTERNET;type=WORK:anne@work.example\nitem1.X-ABLabel:Work\n"
              "item2.EMAIL;TYPE=INTERNET,HOME:anne@home.example\n"
              "item3.ADR;type=HOME:;Apt 4;12 Main St\\, Rear;Springfield;IL;62701;USA\n"
              "NOTE:Line one\\nLine two\\, with comma\\; and semicolon \\\\ backslash\\Nend\n"),
         // A labelled address goes to More details with its label; a home region and country
         // have no column.
         {{"email", "anne@home.example"}, {"comp_Email", ""}, {"street", "12 Main St, Rear\nApt 4"},
          {"city", "Springfield"}, {"postalCode", "62701"}, {"address", ""},
          {"Notes", "Line one\nLine two, with comma; and semicolon \\ backslash\nend"}}},
        {"4.0 folds, one of them inside a UTF-8 character, one led by a tab",
         Card("4.0", "FN:Ann\nN:Caf\xC3\n \xA9;Ann;;;\nNOTE:caf\xC3\n\t\xA9 au\n  lait\n"),
         {{"lastName", "Caf\xC3\xA9"}, {"Notes", "caf\xC3\xA9 au lait"}}},
        {"names and parameters in any letter case",
         Crlf("begin:vcard\nversion:3.0\nn:doe;jane;;;\ntel;Type=Cell:1\nEmail;TYPE=work:j@w.example\nend:Vcard\n"),
         {{"lastName", "doe"}, {"firstName", "jane"}, {"mobile", "1"}, {"comp_Email", "j@w.example"}}},
        {"byte-order mark and LF line ends",
         "\xEF\xBB\xBF" "BEGIN:VCARD\nVERSION:4.0\nFN:Ann Lee\nN:Lee;Ann;;;\nEND:VCARD\n",
         {{"firstName", "Ann"}, {"lastName", "Lee"}}},
        {"lone CR line ends", "BEGIN:VCARD\rVERSION:3.0\rN:Lee;Ann;;;\rTITLE:Boss\rEND:VCARD\r",
         {{"firstName", "Ann"}, {"comp_job_title", "Boss"}}},
        {"PREF=1 and type=pref choose among e-mails and numbers",
         Card("4.0", "FN:A\nEMAIL:first@x.example\nEMAIL;PREF=1:preferred@x.example\n"
                     "TEL;TYPE=cell:111\nTEL;TYPE=cell;PREF=1:222\n"),
         {{"email", "preferred@x.example"}, {"mobile", "222"}, {"comp_phone", ""}}},
        {"3.0 type=pref", Card("3.0", "FN:A\nEMAIL;TYPE=INTERNET:first@x.example\nEMAIL;TYPE=INTERNET,PREF:pref@x.example\n"),
         {{"email", "pref@x.example"}}},
        {"VALUE=uri telephone numbers",
         Card("4.0", "FN:A\nTEL;VALUE=uri;TYPE=cell:tel:+49-151-1234567\nTEL;VALUE=uri;TYPE=\"work,voice\":tel:+1-555-0100\n"),
         {{"mobile", "+49-151-1234567"}, {"comp_phone", "+1-555-0100"}}},
        {"a home or untyped landline is never stored as a company number",
         Card("3.0", "FN:A\nTEL;TYPE=HOME:1\nTEL;TYPE=WORK:2\nTEL:3\nTEL;TYPE=PAGER:4\n"),
         {{"mobile", ""}, {"comp_phone", "2"}, {"comp_Mobile", ""}}},
        {"work address, ORG's first component, TITLE, URL",
         Card("4.0", "FN:A\nADR;TYPE=work:;Floor 3;1 Dock Rd;Leeds;;LS1 4AP;UK\nORG:Acme;Sales\nTITLE:Buyer\n"
                     "URL:https://acme.example/a,b\n"),
         {{"comp_street", "1 Dock Rd\nFloor 3"}, {"comp_city", "Leeds"}, {"comp_postalcode", "LS1 4AP"},
          {"comp_country", "UK"}, {"company", "Acme"}, {"comp_job_title", "Buyer"},
          {"comp_Web", "https://acme.example/a,b"}}},
        {"an address of no type fills the home columns",
         Card("3.0", "FN:A\nADR:;;2 Elm St;Bath;;BA1;\n"), {{"street", "2 Elm St"}, {"city", "Bath"}, {"postalCode", "BA1"}}},
        {"birthday as a basic date", Card("4.0", "FN:A\nBDAY:19850415\n"), {{"birthday", "1985-04-15 00:00:00"}}},
        {"birthday as an extended date with time and zone", Card("3.0", "FN:A\nBDAY:1985-04-15T10:30:00Z\n"),
         {{"birthday", "1985-04-15 10:30:00"}}},
        {"UID as an upper-case urn:uuid GUID becomes the key",
         Card("4.0", "FN:A\nUID:urn:uuid:0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n"),
         {{"CLSID", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"}}},
        {"UID in braces", Card("3.0", "FN:A\nUID:{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}\n"),
         {{"CLSID", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"}}},
        {"a UID that is no GUID leaves the key to the import", Card("3.0", "FN:A\nUID:contact-42@host\n"), {{"CLSID", ""}}},
        {"no N: firstName from FN", Card("4.0", "FN:Acme Support\nORG:Acme\n"),
         {{"firstName", "Acme Support"}, {"lastName", ""}}},
        {"N with a family name only and no FN", Card("3.0", "N:Smith;;;;\n"), {{"firstName", "Smith"}, {"lastName", ""}}},
        {"no N and no FN: firstName from the e-mail", Card("3.0", "EMAIL;TYPE=INTERNET:who@x.example\n"),
         {{"firstName", "who@x.example"}, {"email", "who@x.example"}}},
        {"no VERSION is read as 3.0", Crlf("BEGIN:VCARD\nN:Lee;Ann;;;\nNOTE:a\\nb\nEND:VCARD\n"), {{"Notes", "a\nb"}}},
        {"a 2.1 AGENT card inside a card is passed over",
         Card("2.1", "N:Boss;Big\nAGENT:\nBEGIN:VCARD\nVERSION:2.1\nN:Helper;Little\nEND:VCARD\nTITLE:Chief\n"),
         {{"lastName", "Boss"}, {"comp_job_title", "Chief"}}},
    };
    for (const Row& row : rows) {
        const CMapped mapped = MapText(row.text);
        ASSERT_TRUE(mapped.m_bRead) << row.name;
        ASSERT_TRUE(mapped.m_bMapped) << row.name << ": " << mapped.m_strRefusal;
        for (const auto& column : row.columns) {
            const std::string* field = mapped.m_record.TextField(column.first);
            ASSERT_NE(field, nullptr) << column.first;
            EXPECT_EQ(*field, column.second) << row.name << ", column " << column.first;
        }
    }
}

TEST(VCardReader, PhotosInlineAreStoredAsJpegAndLinksAreNotFetched) {
    const std::string jpeg = Jpeg(12, 8, 200, 40, 40);
    const std::string png = Png(6, 5, 10, 200, 10);
    ASSERT_FALSE(jpeg.empty());
    ASSERT_FALSE(png.empty());
    struct Row {
        const char* name;
        std::string text;
        std::string sameBytesAs;  // empty: a converted picture of `width` x `height`
        int width, height;
    };
    const std::vector<Row> rows = {
        {"2.1 Base64 block folded with leading blanks, closed by an empty line",
         Crlf("BEGIN:VCARD\nVERSION:2.1\nN:Doe;Jo\nPHOTO;ENCODING=BASE64;TYPE=JPEG:\n") +
             Base64Lines(jpeg, 60, "    ") + Crlf("\nEMAIL;INTERNET:after@x.example\nEND:VCARD\n"),
         jpeg, 12, 8},
        {"2.1 Base64 block whose lines are not indented",
         Crlf("BEGIN:VCARD\nVERSION:2.1\nN:Doe;Jo\nPHOTO;TYPE=JPEG;ENCODING=BASE64:") + Base64Lines(jpeg, 76, "") +
             Crlf("\nEMAIL;INTERNET:after@x.example\nEND:VCARD\n"),
         jpeg, 12, 8},
        {"3.0 ENCODING=b folded at 75 octets",
         Crlf("BEGIN:VCARD\nVERSION:3.0\nN:Doe;Jo;;;\nPHOTO;ENCODING=b;TYPE=JPEG:") + Base64Lines(jpeg, 74, " ").substr(1) +
             Crlf("EMAIL:after@x.example\nEND:VCARD\n"),
         jpeg, 12, 8},
        {"4.0 data: URI holding a PNG",
         Crlf("BEGIN:VCARD\nVERSION:4.0\nFN:Jo\nPHOTO:data:image/png;base64,") + Base64Lines(png, 74, " ").substr(0) +
             Crlf("EMAIL:after@x.example\nEND:VCARD\n"),
         "", 6, 5},
    };
    for (const Row& row : rows) {
        const CMapped mapped = MapText(row.text);
        ASSERT_TRUE(mapped.m_bRead && mapped.m_bMapped) << row.name << ": " << mapped.m_strRefusal;
        EXPECT_EQ(mapped.m_record.email, "after@x.example") << row.name << ": the property after the photo";
        if (!row.sameBytesAs.empty()) {
            EXPECT_EQ(mapped.m_record.user_image, row.sameBytesAs) << row.name << ": a JPEG is kept byte for byte";
        } else {
            const DecodedJpeg decoded = DecodeJpegBytes(mapped.m_record.user_image);
            ASSERT_TRUE(decoded.ok) << row.name;
            EXPECT_EQ(decoded.width, row.width) << row.name;
            EXPECT_EQ(decoded.height, row.height) << row.name;
        }
    }

    const CMapped remote = MapText(Card("4.0", "FN:Jo\nPHOTO;MEDIATYPE=image/jpeg:https://pics.example/jo.jpg\n"));
    ASSERT_TRUE(remote.m_bMapped);
    EXPECT_TRUE(remote.m_record.user_image.empty()) << "a link is not fetched";
    EXPECT_EQ(remote.m_record.moreDetails,
              CRecordDetails{CRecordDetail("PHOTO", "MEDIATYPE=image/jpeg", "https://pics.example/jo.jpg")})
        << "it is kept as it came";

    const CMapped gif = MapText(Card("3.0", "FN:Jo\nPHOTO;ENCODING=b;TYPE=GIF:R0lGODlhAQABAAAAACw=\n"));
    ASSERT_TRUE(gif.m_bMapped) << "a picture that does not convert costs the picture, not the card";
    EXPECT_TRUE(gif.m_record.user_image.empty());
    EXPECT_TRUE(gif.HasNote("PHOTO (line 4) not stored"));
}

TEST(VCardReader, BirthdaysThatAreNoWholeDateAreNotStored) {
    struct Row {
        const char* text;
        const char* note;
    };
    const Row rows[] = {
        {"BDAY:1985-02-30", "there is no such date"},
        {"BDAY:19850230", "there is no such date"},
        {"BDAY:0000-04-15", "there is no such date"},
        {"BDAY:1985-04", "it has no day"},
        {"BDAY;VALUE=text:circa 1800", "it is no date"},
        {"BDAY:1985-04-15T25:00:00", "its time does not exist"},
    };
    for (const Row& row : rows) {
        const CMapped mapped = MapText(Card("4.0", std::string("FN:A\n") + row.text + "\n"));
        ASSERT_TRUE(mapped.m_bMapped) << row.text;
        EXPECT_EQ(mapped.m_record.birthday, "") << row.text;
        EXPECT_TRUE(mapped.HasNote(row.note)) << row.text << ": " << (mapped.m_report.m_vNotes.empty() ? "" : mapped.m_report.m_vNotes[0]);
    }
}

TEST(VCardReader, LongValuesAreCutAtACharacterBoundaryAndReported) {
    std::string given;
    for (int i = 0; i < 300; ++i) given += "\xC3\xA9";  // 300 characters of two bytes
    std::string notes(5000, 'n');
    const CMapped mapped = MapText(Card("4.0", "FN:x\nN:Doe;" + given + ";;;\nNOTE:" + notes + "\n"));
    ASSERT_TRUE(mapped.m_bMapped);
    EXPECT_EQ(mapped.m_record.firstName, given.substr(0, 255 * 2)) << "255 whole characters";
    EXPECT_EQ(mapped.m_record.Notes, notes.substr(0, 4500));
    EXPECT_TRUE(mapped.HasNote("firstName cut to 255 characters"));
    EXPECT_TRUE(mapped.HasNote("Notes cut to 4500 characters"));
}

// What has no column goes to More details as its writer wrote it, in the card's order, with
// the parts of a column's property its columns lack first.
TEST(VCardReader, WhatHasNoColumnGoesToMoreDetailsAsWritten) {
    const CMapped mapped = MapText(Card("3.0",
                                        "N:Doe;Jo;Maria;Dr.;Jr.\nNICKNAME:JD,Jojo\nCATEGORIES:a\\,b,c\nX-CUSTOM;TYPE=x:1\nX-CUSTOM:2\n"
                                        "URL:http\\://one.example\nURL:https://two.example\nORG:Acme;Unit\nTEL;TYPE=FAX:9\n"
                                        "PRODID:-//Some Writer//EN\nREV:2024-01-01T00:00:00Z\n"
                                        "item1.TEL;type=CELL:0701\nitem1.X-ABLabel:Holiday house\n"
                                        "BDAY;X-APPLE-OMIT-YEAR=1604:1604-11-03\nUID:contact-42@host\n"));
    ASSERT_TRUE(mapped.m_bMapped) << mapped.m_strRefusal;
    EXPECT_EQ(mapped.m_record.comp_Web, "http://one.example") << "the escaped colon is read";
    EXPECT_EQ(mapped.m_record.company, "Acme");
    EXPECT_EQ(mapped.m_record.mobile, "") << "a labelled number stays with its label";
    EXPECT_EQ(mapped.m_record.birthday, "") << "no year 1604";
    EXPECT_EQ(mapped.m_record.CLSID, "");
    const CRecordDetails expected = {
        CRecordDetail::ColumnsPart("N", "", {"", "", "Maria", "Dr.", "Jr."}),
        CRecordDetail::ColumnsPart("ORG", "", {"", "Unit"}),
        {"NICKNAME", "", "JD,Jojo"},
        {"CATEGORIES", "", "a\\,b,c"},
        {"X-CUSTOM", "TYPE=x", "1"},
        {"X-CUSTOM", "", "2"},
        {"URL", "", "https://two.example"},
        {"TEL", "TYPE=FAX", "9"},
        {"TEL", "TYPE=CELL", "0701", "Holiday house"},
        {"BDAY", "", "--1103"},
        {"UID", "", "contact-42@host"},
    };
    EXPECT_EQ(mapped.m_record.moreDetails, expected);
    EXPECT_TRUE(mapped.m_report.m_mapUnmapped.empty()) << "PRODID and REV are a writer's own";
    EXPECT_EQ(mapped.m_report.m_mapDetails.at("X-CUSTOM"), 2u);
}

// Birthdays without a year, as each writer puts them, are kept as such and never dated.
TEST(VCardReader, BirthdaysWithoutAYearAreKeptWithoutOne) {
    struct Row {
        const char* version;
        const char* line;
    };
    const Row rows[] = {
        {"4.0", "BDAY:--0415"},
        {"4.0", "BDAY;VALUE=date:--0415"},
        {"3.0", "BDAY:--04-15"},
        {"3.0", "BDAY;X-APPLE-OMIT-YEAR=1604:1604-04-15"},
        {"3.0", "BDAY;X-APPLE-OMIT-YEAR=1604;VALUE=date:1604-04-15T00:00:00Z"},
    };
    for (const Row& row : rows) {
        const CMapped mapped = MapText(Card(row.version, std::string("FN:A\n") + row.line + "\n"));
        ASSERT_TRUE(mapped.m_bMapped) << row.line;
        EXPECT_EQ(mapped.m_record.birthday, "") << row.line;
        EXPECT_EQ(mapped.m_record.moreDetails, CRecordDetails{CRecordDetail("BDAY", "", "--0415")}) << row.line;
    }
    // 1604 without Apple's parameter is a year like any other.
    EXPECT_EQ(MapText(Card("3.0", "FN:A\nBDAY:1604-04-15\n")).m_record.birthday, "1604-04-15 00:00:00");
}

// A damaged value costs neither the card nor the rest of its text.
TEST(VCardReader, DamagedValuesAreKeptAsTheyStand) {
    const CMapped qp = MapText(Card("2.1", "N:Doe;Jo\nNOTE;ENCODING=QUOTED-PRINTABLE:caf=C3=A9 =ZZ ok\n"));
    ASSERT_TRUE(qp.m_bMapped) << qp.m_strRefusal;
    EXPECT_EQ(qp.m_record.Notes, "caf\xC3\xA9 =ZZ ok");
    EXPECT_TRUE(qp.HasNote("NOTE (line 4): bad quoted-printable \"=ZZ\"; the text was kept as it stands"));

    const CMapped charset = MapText(Card("2.1", "N:Doe;Jo\nX-NOTE;CHARSET=X-NOSUCH:Gar\xE7on\n"));
    ASSERT_TRUE(charset.m_bMapped) << charset.m_strRefusal;
    EXPECT_EQ(charset.m_record.moreDetails, CRecordDetails{CRecordDetail("X-NOTE", "", "Gar\xC3\xA7on")});
    EXPECT_TRUE(charset.HasNote("unknown character set X-NOSUCH; kept in More details as it stands"));
}

TEST(VCardReader, CardsThatCannotBecomeRecordsSayWhy) {
    struct Row {
        const char* name;
        std::string text;
        const char* reason;
    };
    const std::vector<Row> rows = {
        {"an unknown character set", Card("2.1", "N;CHARSET=X-NOSUCH:Doe;Jo\n"), "unknown character set X-NOSUCH"},
        {"bytes not valid in the named set", Card("3.0", "N;CHARSET=UTF-8:Do\xFF;Jo;;;\n"), "not valid UTF-8"},
        {"4.0 text that is not UTF-8", Card("4.0", "FN:Do\xE9\n"), "FN (line 3): the text is not valid UTF-8"},
        {"no name and no e-mail", Card("3.0", "TEL:1\nNOTE:who?\n"), "no name (N, FN) and no e-mail"},
    };
    for (const Row& row : rows) {
        const CMapped mapped = MapText(row.text);
        ASSERT_TRUE(mapped.m_bRead) << row.name;
        EXPECT_FALSE(mapped.m_bMapped) << row.name;
        EXPECT_NE(mapped.m_strRefusal.find(row.reason), std::string::npos) << row.name << ": " << mapped.m_strRefusal;
    }
}

TEST(VCardReader, BrokenCardsAreReportedByPlaceAndNameAndTheOthersRead) {
    const std::string file = Crlf(
        "Some text before the first card\n"
        "BEGIN:VCARD\nVERSION:3.0\nFN:Good One\nEND:VCARD\n"          // card 1, line 2
        "BEGIN:VCARD\nVERSION:3.0\nFN:No End\nN:End;No;;;\n"          // card 2, line 6
        "BEGIN:VCARD\nVERSION:5.0\nFN:From The Future\nEND:VCARD\n"   // card 3, line 10
        "BEGIN:VCARD\nVERSION:4.0\nFN:Last Good\nEND:VCARD\n"         // card 4, line 14
        "BEGIN:VCARD\nVERSION:2.1\nN:Cut;Off\n");                     // card 5, line 18
    const CReadOutcome outcome = ReadText(file);
    ASSERT_EQ(outcome.m_vCards.size(), 2u);
    EXPECT_EQ(outcome.m_vCards[0].m_nIndex, 1u);
    EXPECT_EQ(outcome.m_vCards[1].m_nIndex, 4u);
    EXPECT_EQ(CVCardMapping::CardName(outcome.m_vCards[1]), "Last Good");
    struct Expected {
        std::size_t index, line;
        const char* name;
        const char* reason;
    };
    const Expected expected[] = {
        {2, 6, "No End", "no END:VCARD before the next card (line 10)"},
        {3, 10, "From The Future", "unknown VERSION 5.0"},
        {5, 18, "Off Cut", "the file ends before the card's END:VCARD"},
    };
    ASSERT_EQ(outcome.m_vBroken.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const CVCardReader::CBrokenCard& broken = outcome.m_vBroken[i];
        EXPECT_EQ(broken.m_card.m_nIndex, expected[i].index);
        EXPECT_EQ(broken.m_card.m_nLine, expected[i].line) << expected[i].name;
        EXPECT_EQ(CVCardMapping::CardName(broken.m_card), expected[i].name);
        EXPECT_EQ(broken.m_strReason, expected[i].reason);
    }
}

// Input meant to crash, hang or exhaust the reader; each row names the attack. The reader
// must end, and the card after the hostile part must still be read.
TEST(VCardReader, HostileInputEndsInBoundedMemory) {
    const std::string after = Card("3.0", "FN:After\n");
    struct Row {
        const char* attack;
        std::function<std::string()> make;
        std::size_t broken;
        const char* reason;  // of the broken card, when there is one
    };
    const std::vector<Row> rows = {
        {"one line longer than the line bound",
         [] { return Crlf("BEGIN:VCARD\nVERSION:3.0\nFN:Big\nNOTE:") + std::string(17u << 20, 'x') + Crlf("\nEND:VCARD\n"); },
         1, "a line longer than 16 MiB"},
        {"a card larger than the card bound in folded lines",
         [] {
             std::string text = Crlf("BEGIN:VCARD\nVERSION:3.0\nFN:Big\n");
             std::string line = "NOTE:";
             for (int i = 0; i < 1400; ++i) line += std::string(74, 'y') + "\r\n ";
             line += "y\r\n";
             while (text.size() < (21u << 20)) text += line;
             return text + Crlf("END:VCARD\n");
         },
         1, "the card is larger than 20 MiB"},
        {"more properties than the bound",
         [] {
             std::string text = Crlf("BEGIN:VCARD\nVERSION:3.0\nFN:Many\n");
             for (int i = 0; i < 6000; ++i) text += "X-P:1\r\n";
             return text + Crlf("END:VCARD\n");
         },
         1, "the card has more than 5000 properties"},
        {"millions of name lines after the card is broken",
         [] {
             std::string text = Crlf("BEGIN:VCARD\nVERSION:3.0\n");
             for (int i = 0; i < 5001; ++i) text += "X-F:1\r\n";
             for (int i = 0; i < 2000000; ++i) text += "FN:a\r\n";
             return text + Crlf("END:VCARD\n");
         },
         1, "the card has more than 5000 properties"},
        {"megabytes of folds without a colon",
         [] {
             std::string text = Crlf("BEGIN:VCARD\nVERSION:3.0\nFN:Folds\nNOCOLON");
             for (int i = 0; i < 100000; ++i) text += "\r\n " + std::string(70, 'z');
             return text + Crlf("\nEND:VCARD\n");
         },
         0, ""},
        {"a file without line breaks", [] { return std::string(8u << 20, 'A') + "\r\n"; }, 0, ""},
        {"an unclosed quote in the parameters", [] { return Card("4.0", "FN:Q\nTEL;TYPE=\"cell:123\n"); }, 0, ""},
        {"binary bytes and NULs",
         [] {
             std::string junk;
             for (int i = 0; i < 100000; ++i) junk += static_cast<char>((i * 7919) % 256);
             return junk + "\r\n";
         },
         0, ""},
        {"a quoted-printable soft break before END", [] { return Card("2.1", "N:Q;P\nNOTE;QUOTED-PRINTABLE:abc=\n"); }, 0, ""},
        {"a deeply nested AGENT chain",
         [] {
             std::string text = Crlf("BEGIN:VCARD\nVERSION:2.1\nN:Top;T\n");
             for (int i = 0; i < 10000; ++i) text += Crlf("AGENT:\nBEGIN:VCARD\nVERSION:2.1\n");
             for (int i = 0; i < 10000; ++i) text += Crlf("END:VCARD\n");
             return text + Crlf("END:VCARD\n");
         },
         0, ""},
    };
    for (const Row& row : rows) {
        const CReadOutcome outcome = ReadText(row.make() + after);
        ASSERT_EQ(outcome.m_vBroken.size(), row.broken) << row.attack;
        if (row.broken > 0) {
            EXPECT_NE(outcome.m_vBroken[0].m_strReason.find(row.reason), std::string::npos)
                << row.attack << ": " << outcome.m_vBroken[0].m_strReason;
        }
        // Of a broken card only what names it is kept: one FN, N and EMAIL at most.
        for (const CVCardReader::CBrokenCard& broken : outcome.m_vBroken) {
            std::map<std::string, int> kept;
            for (const CVCardProperty& property : broken.m_card.m_vProperties) ++kept[property.m_strName];
            EXPECT_LE(broken.m_card.m_vProperties.size(), 3u) << row.attack;
            for (const auto& name : kept) EXPECT_EQ(name.second, 1) << row.attack << ", " << name.first;
        }
        ASSERT_FALSE(outcome.m_vCards.empty()) << row.attack;
        EXPECT_EQ(CVCardMapping::CardName(outcome.m_vCards.back()), "After") << row.attack;
    }
}
