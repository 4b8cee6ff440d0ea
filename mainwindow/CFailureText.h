// Failure texts from the server or the transport made fit for the window: their line breaks
// (which the toolkit would show as ^M^J) become blanks, and an alert's text is wrapped into
// lines that stay within the window. Pure functions.
#pragma once
#include <cstddef>
#include <string>

class CFailureText {
public:
    // Characters per line of an alert, and lines at most (a longer text ends with "...").
    static constexpr std::size_t kLineLength = 80;
    static constexpr std::size_t kMaxLines = 15;

    // `text` with every line break (CR LF, LF or CR) and tab as one blank, without blanks at
    // either end.
    static std::string OneLine(const std::string& text);
    // OneLine(text) broken into lines of at most kLineLength characters, at blanks where
    // there are any (a longer word is cut), at most kMaxLines of them.
    static std::string ForAlert(const std::string& text);
};
