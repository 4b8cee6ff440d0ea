// Helpers of the vCard tests: reading fixture texts, and small real pictures to put into
// cards.
#pragma once
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../imaging/CJpegEncoder.h"
#include "../../vcard/CVCardMapping.h"
#include "../../vcard/CVCardReader.h"
#include "CRecordDetailPrint.h"

namespace vcardtest {

// An interpreter that has vobject (python3-vobject), or empty.
inline std::string PythonWithVobject() {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        const std::string command = std::string(candidate) + " -c 'import vobject' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) return candidate;
    }
    return std::string();
}

// What `command` prints on its standard output; `status` gets its exit status.
inline std::string RunCommand(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    status = ::pclose(pipe);
    return out;
}

// Every line break of `text` as CR LF.
inline std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// What a reader made of a text: the cards in order, and the broken ones.
struct CReadOutcome {
    std::vector<CVCard> m_vCards;
    std::vector<CVCardReader::CBrokenCard> m_vBroken;
};

inline CReadOutcome ReadText(const std::string& text) {
    CReadOutcome outcome;
    CVCardReader reader;
    reader.OpenText(text);
    CVCard card;
    CVCardReader::CBrokenCard broken;
    for (;;) {
        const CVCardReader::Outcome o = reader.Next(card, broken);
        if (o == CVCardReader::Outcome::End) break;
        if (o == CVCardReader::Outcome::Card)
            outcome.m_vCards.push_back(card);
        else
            outcome.m_vBroken.push_back(broken);
    }
    return outcome;
}

// The record of a text holding one card.
struct CMapped {
    bool m_bRead = false;    // one card came out of the reader
    bool m_bMapped = false;  // it became a record
    AddressRecord m_record;
    CVCardMapping::CReport m_report;
    std::string m_strRefusal;
    bool HasNote(const std::string& part) const {
        for (const std::string& note : m_report.m_vNotes) {
            if (note.find(part) != std::string::npos) return true;
        }
        return false;
    }
};

inline CMapped MapText(const std::string& text) {
    CMapped mapped;
    const CReadOutcome outcome = ReadText(text);
    if (outcome.m_vCards.size() != 1 || !outcome.m_vBroken.empty()) return mapped;
    mapped.m_bRead = true;
    mapped.m_bMapped =
        CVCardMapping::CardToRecord(outcome.m_vCards[0], mapped.m_record, mapped.m_report, mapped.m_strRefusal);
    return mapped;
}

// A JPEG of one colour.
inline std::string Jpeg(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
    std::vector<unsigned char> pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {r, g, b});
    std::string jpeg;
    std::string error;
    CJpegEncoder::Encode(pixels.data(), width, height, 3, jpeg, error);
    return jpeg;
}

// A PNG of one RGB colour.
inline std::string Png(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
    std::vector<unsigned char> pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {r, g, b});
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, &bytes[0], &size, 0, pixels.data(), 0, nullptr)) return {};
    bytes.resize(size);
    return bytes;
}

}  // namespace vcardtest
