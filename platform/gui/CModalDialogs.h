// Modal message boxes: a notice with one "Close" button, a No/Yes question (with "Yes" or,
// where a "Yes" loses work, "No" as the default answer), and a choice among two or three
// answers.
// The program reaches them through CGuiServices::Dialogs(); tests install a scripted form.
// The buttons read "Yes", "No" and "Close" until the program gives the texts of its language.
// GUI thread only. Texts are shown as given; they are never used as a format.
#pragma once
#include <string>
#include <vector>

class CModalDialogs {
public:
    virtual ~CModalDialogs() = default;
    // Shows `text` with one "Close" button and returns when it is closed.
    virtual void Alert(const std::string& text) = 0;
    // Asks `text` with the buttons "No" and "Yes". True for "Yes"; closing the box counts as "No".
    virtual bool Ask(const std::string& text) = 0;
    // As Ask, with "No" as the default answer: Enter, Escape and closing the box all answer
    // "No", so only "Yes" itself confirms. For questions whose "Yes" loses work (ending the
    // program, dropping an edit).
    virtual bool AskDefaultNo(const std::string& text) = 0;
    // Asks `text` with two or three `answers` as buttons and returns the index of the one
    // pressed. answers[0] is the default: Enter, Escape and closing the box all give 0.
    virtual int Choose(const std::string& text, const std::vector<std::string>& answers) = 0;

    // The buttons' texts from now on; an empty text keeps that button's English one.
    void SetButtonTexts(const std::string& yes, const std::string& no, const std::string& close);
    const std::string& YesText() const { return m_strYes; }
    const std::string& NoText() const { return m_strNo; }
    const std::string& CloseText() const { return m_strClose; }

private:
    std::string m_strYes = "Yes";
    std::string m_strNo = "No";
    std::string m_strClose = "Close";
};
