// The small text helpers the record values, their More details, the search for doubles and
// the merge share: ASCII letter case, blanks at the ends, and a text as two values are
// compared (letter case and runs of blanks not telling them apart), and the split of a
// vCard line's parameters outside their quotes. Pure functions.
#pragma once
#include <string>
#include <vector>

class CContactText {
public:
    static std::string Lower(std::string text);
    static std::string Upper(std::string text);
    // Without blanks, tabs and line breaks at both ends.
    static std::string Trim(const std::string& text);
    // Trimmed, lower case, every run of white space one blank.
    static std::string Folded(const std::string& text);
    // The pieces of `text` at `separator` where it stands outside double quotes; the
    // quotes stay in the pieces.
    static std::vector<std::string> SplitOutsideQuotes(const std::string& text, char separator);
};
