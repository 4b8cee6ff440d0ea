// Modal message boxes: a notice with one "Close" button and a No/Yes question.
// The program reaches them through CGuiServices::Dialogs(); tests install a scripted form.
// GUI thread only. Texts are shown as given; they are never used as a format.
#pragma once
#include <string>

class CModalDialogs {
public:
    virtual ~CModalDialogs() = default;
    // Shows `text` with one "Close" button and returns when it is closed.
    virtual void Alert(const std::string& text) = 0;
    // Asks `text` with the buttons "No" and "Yes". True for "Yes"; closing the box counts as "No".
    virtual bool Ask(const std::string& text) = 0;
};
