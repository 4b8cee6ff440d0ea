// vCard figures through the real gateway (HTTP, XML command, JSON reply):
//  1. reading and mapping 10,000 cards without the server (what the client itself costs);
//  2. the import of those 10,000 cards (CVCardImport: the book read for doubles, records
//     and their More details fifty to a statement) beside the CSV row import of the same
//     records (CAutoCode_User::AddCSVRecord, as the Import command sends a CSV file);
//  3. the export of the user's 10,000 records as vCard 4.0 (CVCardExport: pages sized to the
//     gateway's bound with their More details, the writer, one file written whole) beside
//     the CSV export download of the same columns (FindAllRecordsCSVInt in the Export
//     command's pages of 10), and the export of 10,000 records that all have a photo.
// Every card carries values beyond the columns (a nickname, categories, a home phone, a
// second e-mail, a property of another program); a tenth carry a small JPEG photo (in the
// last export, every one). Lines starting with "FIGURE|" carry the figures for
// bench/run-all.sh.
// Usage: bench_vcard [cards]   (default 10000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../../dbremote/CCsvReader.h"
#include "../../foundation/CCodecs.h"
#include "../../imaging/CJpegEncoder.h"
#include "../../records/CAutoCode_User.h"
#include "../../vcard/CVCardExport.h"
#include "../../vcard/CVCardImport.h"
#include "../../vcard/CVCardMapping.h"
#include "../../vcard/CVCardReader.h"
#include "CGatewayProcess.h"
#include "CTestAppFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kVCardUser = 11;
constexpr std::uint32_t kCsvUser = 12;
constexpr std::uint32_t kPhotoUser = 13;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void Figure(const char* name, double value, const char* unit, const char* target) {
    std::printf("FIGURE|%s|%.2f|%s|%s\n", name, value, unit, target);
}

std::string PhotoBase64() {
    std::vector<unsigned char> pixels;
    for (int i = 0; i < 48 * 48; ++i) pixels.insert(pixels.end(), {static_cast<unsigned char>(i % 251), 90, 160});
    std::string jpeg;
    std::string error;
    CJpegEncoder::Encode(pixels.data(), 48, 48, 3, jpeg, error);
    std::string text;
    for (char c : CCodecs::Base64Encode(jpeg)) {
        if (c != '\n') text += c;
    }
    return text;
}

// The same contacts as a vCard 3.0 file and as a CSV file with the columns they map to;
// `photoEvery` cards carry a photo.
void WriteFiles(const std::string& vcf, const std::string& csv, int cards, int photoEvery = 10) {
    const std::string photo = PhotoBase64();
    std::ofstream v(vcf, std::ios::binary);
    std::ofstream c(csv, std::ios::binary);
    c << "firstName,lastName,street,postalCode,city,mobile,email,company,comp_job_title,Notes,user_id\r\n";
    for (int i = 0; i < cards; ++i) {
        const std::string n = std::to_string(i);
        v << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Row" << n << ";Imported" << n << ";;;\r\nFN:Imported" << n << " Row" << n
          << "\r\nADR;TYPE=HOME:;Flat 2;" << n << " Main Street;Lyon;;" << (10000 + i)
          << ";\r\nTEL;TYPE=CELL:+33 6 12 34 " << (i % 100) << "\r\nEMAIL;TYPE=INTERNET:import" << n
          << "@example.org\r\nORG:Corvid Works\r\nTITLE:Buyer\r\nNOTE:Line with a quote \"here\"\\, and a comma\r\n"
          << "NICKNAME:Nick" << n << "\r\nCATEGORIES:customers,north\r\nTEL;TYPE=HOME:+33 1 40 00 " << (i % 100)
          << "\r\nEMAIL;TYPE=INTERNET:other" << n << "@example.net\r\nX-CUSTOM-ID:c-" << n << "\r\n";
        if (i % photoEvery == 0) {
            v << "PHOTO;ENCODING=b;TYPE=JPEG:";
            for (std::size_t at = 0; at < photo.size(); at += 74) v << (at == 0 ? "" : "\r\n ") << photo.substr(at, 74);
            v << "\r\n";
        }
        v << "END:VCARD\r\n";
        c << "Imported" << n << ",Row" << n << ",\"" << n << " Main Street\nFlat 2\"," << (10000 + i) << ",Lyon,+33 6 12 34 "
          << (i % 100) << ",import" << n << "@example.org,Corvid Works,Buyer,\"Line with a quote \"\"here\"\", and a comma\","
          << kCsvUser << "\r\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int cards = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;

    CGatewayProcess::Options options;
    options.m_vecExtraArgs = {"--buffer-pool", "256M"};
    options.m_nStopGraceSec = 60;
    CGatewayProcess gateway(options);
    std::string error;
    if (!gateway.Start(error)) {
        std::fprintf(stderr, "gateway: %s\n", error.c_str());
        return 1;
    }
    CTestAppFolder app;
    app.WriteClientConfig(gateway.BaseUrl(), "600");
    CAutoCode_User records;
    ColumnDescriptionList descriptions;
    if (!records.GetColumnDescriptions(&descriptions) || descriptions.empty()) {
        std::fprintf(stderr, "the record layer has no column descriptions (gateway unreachable?)\n");
        return 1;
    }
    const std::string vcf = app / "contacts.vcf";
    const std::string csv = app / "contacts.csv";
    WriteFiles(vcf, csv, cards);
    std::printf("%d contacts, a tenth with a 48 x 48 JPEG photo\n", cards);

    // ---- 1. Reading and mapping alone ----
    auto start = Clock::now();
    std::size_t mapped = 0;
    {
        CVCardReader reader;
        if (!reader.OpenFile(vcf, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        CVCard card;
        CVCardReader::CBrokenCard broken;
        CVCardReader::Outcome outcome;
        while ((outcome = reader.Next(card, broken)) != CVCardReader::Outcome::End) {
            AddressRecord record;
            CVCardMapping::CReport report;
            std::string refusal;
            if (outcome == CVCardReader::Outcome::Card && CVCardMapping::CardToRecord(card, record, report, refusal))
                ++mapped;
        }
    }
    const double readSeconds = Seconds(start);
    if (mapped != static_cast<std::size_t>(cards)) {
        std::fprintf(stderr, "only %zu of %d cards mapped\n", mapped, cards);
        return 1;
    }
    std::printf("read and map, no server:      %9.0f cards/s\n", cards / readSeconds);
    Figure("vCard read+map (no server)", cards / readSeconds, "cards/s", "");

    // ---- 2. Import: vCard beside CSV ----
    start = Clock::now();
    CVCardImport import(records);
    const CImportResult imported = import.ImportFile(vcf, kVCardUser);
    const double vcardImportSeconds = Seconds(start);
    if (imported.Imported() != static_cast<std::size_t>(cards)) {
        std::fprintf(stderr, "vCard import: %s\n", imported.Text().c_str());
        return 1;
    }

    CsvRows rows;
    if (!CCsvReader::ReadFile(csv, ",", rows, &error) || rows.size() != static_cast<std::size_t>(cards) + 1) {
        std::fprintf(stderr, "cannot read the CSV file: %s\n", error.c_str());
        return 1;
    }
    start = Clock::now();
    {
        // As the Import command reads and sends a CSV file.
        CsvRows timed;
        CCsvReader::ReadFile(csv, ",", timed, &error);
        ColumnPairList header;
        for (const std::string& field : timed[0]) header.emplace_back(field, field);
        for (std::size_t r = 1; r < timed.size(); ++r) {
            std::string rowError;
            if (!records.AddCSVRecord(header, &rowError, timed[r])) {
                std::fprintf(stderr, "CSV row %zu failed: %s\n", r, rowError.c_str());
                return 1;
            }
        }
    }
    const double csvImportSeconds = Seconds(start);
    const double vcardImportRate = cards / vcardImportSeconds;
    const double csvImportRate = cards / csvImportSeconds;
    std::printf("import of %d contacts through the gateway (vCard fifty to a statement, CSV one INSERT each):\n", cards);
    std::printf("  vCard (CVCardImport)        %9.0f cards/s  (%.2f s)\n", vcardImportRate, vcardImportSeconds);
    std::printf("  CSV rows (AddCSVRecord)     %9.0f rows/s   (%.2f s)\n", csvImportRate, csvImportSeconds);
    std::printf("  vCard/CSV: %.2f\n", vcardImportRate / csvImportRate);
    Figure("vCard import through the gateway", vcardImportRate, "cards/s", "");
    Figure("CSV row import of the same records", csvImportRate, "rows/s", "");
    Figure("vCard import / CSV import", vcardImportRate / csvImportRate, "ratio", "");

    // ---- 3. Export: vCard beside the CSV download ----
    CVCardExport exporter(records);
    const std::string out = app / "export.vcf";
    start = Clock::now();
    const CVCardExportResult exported = exporter.ExportFile(out, kVCardUser, CVCardFindCriterion(),
                                                            CVCardWriter::Version::V4_0);
    const double vcardExportSeconds = Seconds(start);
    if (!exported.m_bWritten || exported.m_nRecords != static_cast<std::size_t>(cards)) {
        std::fprintf(stderr, "vCard export: %s\n", exported.Headline().c_str());
        return 1;
    }
    std::ifstream written(out, std::ios::binary | std::ios::ate);
    const double megabytes = static_cast<double>(written.tellg()) / (1024.0 * 1024.0);

    ColumnValueList columns;
    for (const char* name : {"firstName", "lastName", "street", "postalCode", "city", "mobile", "email", "company",
                             "comp_job_title", "Notes", "user_image"})
        columns.emplace_back(name, std::string());
    CsvLineList lines;
    start = Clock::now();
    const bool downloaded = records.FindAllRecordsCSVInt(kVCardUser, columns, lines, 10, "user_id", "=", ",");
    const double csvExportSeconds = Seconds(start);
    std::string status;
    while (records.NextDownloadStatus(status)) {
    }
    if (!downloaded || lines.size() != static_cast<std::size_t>(cards)) {
        std::fprintf(stderr, "CSV download gave %zu rows\n", lines.size());
        return 1;
    }
    std::printf("export of the user's %d records:\n", cards);
    std::printf("  vCard 4.0 (CVCardExport)    %9.0f records/s (%.2f s, %.1f MiB written)\n", cards / vcardExportSeconds,
                vcardExportSeconds, megabytes);
    std::printf("  CSV download, pages of 10   %9.0f rows/s    (%.2f s, no file)\n", cards / csvExportSeconds,
                csvExportSeconds);
    Figure("vCard 4.0 export through the gateway", cards / vcardExportSeconds, "records/s", "");
    Figure("CSV export download of the same records", cards / csvExportSeconds, "rows/s", "");

    // ---- 4. Export of records that all have a photo ----
    const std::string photos = app / "photos.vcf";
    WriteFiles(photos, app / "photos.csv", cards, 1);
    const CImportResult seeded = import.ImportFile(photos, kPhotoUser);
    if (seeded.Imported() != static_cast<std::size_t>(cards)) {
        std::fprintf(stderr, "photo import: %s\n", seeded.Text().c_str());
        return 1;
    }
    start = Clock::now();
    const CVCardExportResult photoExport =
        exporter.ExportFile(app / "photos-out.vcf", kPhotoUser, CVCardFindCriterion(), CVCardWriter::Version::V4_0);
    const double photoExportSeconds = Seconds(start);
    if (!photoExport.m_bWritten || photoExport.m_nRecords != static_cast<std::size_t>(cards)) {
        std::fprintf(stderr, "photo export: %s\n", photoExport.Headline().c_str());
        return 1;
    }
    std::printf("  vCard 4.0, every record with a photo %6.0f records/s (%.2f s)\n", cards / photoExportSeconds,
                photoExportSeconds);
    std::printf("import %.2f s and export %.2f s (every record with a photo: %.2f s), beside 4.1 s and 0.39 s before the "
                "More details\n",
                vcardImportSeconds, vcardExportSeconds, photoExportSeconds);
    Figure("vCard import of 10,000 cards with further values", vcardImportSeconds, "s", "within 1.5x of 4.1 s");
    Figure("vCard export of 10,000 records with photos", photoExportSeconds, "s", "within 1.5x of 0.39 s");
    return 0;
}
