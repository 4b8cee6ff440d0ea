// The records' further values (More details) as people read and write them: one value a
// line, "Label: value" ("Home phone: +46 8 444 55 66", "Nickname: Majsan", "Holiday house:
// 0701 23 45"), as the record form shows them for editing and the CSV export writes them in
// its column. The label is the value's own (the user's, a CSV header, another program's
// X-ABLabel), else the name of its kind ("Work mobile", "Home e-mail", "Middle name"),
// else the property's name ("X-SKYPE"). A value's line breaks read "\n".
// Apply turns edited lines back into values: a line as it was keeps its value as it was
// (parameters and all), a line whose label is unchanged keeps its kind with the new value,
// a new line becomes the kind its label names (a property name such as "X-SKYPE" names that
// property; any other label is kept as the value's label, its kind guessed from the value:
// an e-mail address, a phone number, a web address, else a note), and a line taken away
// takes its value away.
// The names of kinds and parts and of the months are English unless a CLabels gives them in
// the reader's language; lines typed with either are understood. Files (the CSV export's
// column) keep the English names, so they read the same wherever they are opened.
// Pure functions; safe on any thread.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "CRecordDetail.h"

class CRecordDetailsText {
public:
    // The names the lines are made of in one language, by their English text (one of
    // LabelTexts()); a name not given is the English one.
    class CLabels {
    public:
        void Set(const std::string& english, const std::string& shown);
        std::string Shown(const std::string& english) const;
        // True when `typed` is the English name or the shown one (ASCII letters of either
        // case).
        bool Names(const std::string& typed, const std::string& english) const;

    private:
        std::map<std::string, std::string> m_mapShown;
    };
    // No name given: English throughout.
    static const CLabels& English();
    // The English names of the kinds ("Home phone"), the parts ("Middle name") and the
    // months ("November"), each once.
    static std::vector<std::string> LabelTexts();

    // The lines of the values, in their order (the parts of the columns' properties first,
    // one line per part).
    static std::vector<std::string> Lines(const CRecordDetails& details, const CLabels& labels = English());
    // Those lines joined with line breaks.
    static std::string Text(const CRecordDetails& details, const CLabels& labels = English());
    // The values `before` after the lines were edited into `text` (lines split at line
    // breaks; empty lines, and lines whose value is empty, are no values). `labels` are the
    // ones `text` was first shown with.
    static CRecordDetails Apply(const CRecordDetails& before, const std::string& text,
                                const CLabels& labels = English());
    // The label a value is shown with.
    static std::string LabelOf(const CRecordDetail& detail, const CLabels& labels = English());
    // The value a new line "label: text" becomes (see above): the kind its label names, a
    // property its label names, or a value kept under that label with its kind guessed from
    // the text. A label that names a part of the columns' properties ("Middle name") gives
    // that part (CRecordDetail::ColumnsPart).
    static CRecordDetail ValueFor(const std::string& label, const std::string& text,
                                  const CLabels& labels = English());
};
