// Texts from the server, the transport or a file made fit for the window: their line breaks
// (which the toolkit would show as ^M^J) become blanks or ": ", so a one-line status field shows
// them whole, and an alert's or notice's lines are wrapped so that the box stays within the
// window. Every text the program puts into a status field or an alert that may hold such a
// text passes through here. Pure functions.
#pragma once
#include <cstddef>
#include <string>

class CFailureText {
public:
    // Characters per line of an alert or notice, and lines at most (a longer text ends with
    // "...").
    static constexpr std::size_t kLineLength = 80;
    static constexpr std::size_t kMaxLines = 15;
    static constexpr std::size_t kMaxNoticeLines = 40;

    // `text` on one line: every line break (CR LF, LF or CR) and tab, with the blanks around
    // it, becomes one blank, except that a line ending without punctuation is followed by
    // ": " ("Database unavailable: The database cannot be reached."); no blanks at either end.
    static std::string OneLine(const std::string& text);
    // A value (a name, a column heading) on one line: every line break and tab, with the
    // blanks around it, becomes one blank; no blanks at either end.
    static std::string Flatten(const std::string& text);
    // OneLine(text) broken into lines of at most kLineLength characters, at blanks where
    // there are any (a longer word is cut), at most kMaxLines of them.
    static std::string ForAlert(const std::string& text);
    // A notice of several lines (line feeds part of its wording): each of its lines made one
    // line and broken as ForAlert does, at most kMaxNoticeLines in all. The parts of such a
    // notice that come from elsewhere are put through OneLine by whoever composes it.
    static std::string ForNotice(const std::string& text);
};
