// Find doubles: the pairs of the user's records that may be the same person, one a line
// (the contact, its possible double, and why: the same e-mail address, mobile number, key,
// or name and one more value), and Merge for the pair chosen: the contact chosen under
// "Keep" stays, the other is merged into it and deleted (by the window, which asks first
// and can undo it). After a merge the list shows the pairs as they are then; it closes with
// Close, Escape or the title bar.
// The window is modal and can be enlarged. Texts from the main window's language
// (CMainWindowTexts). Threads: GUI thread only. Ownership: the dialog owns its widgets; the
// doubles it shows are the caller's and must outlive it.
#pragma once
#include <FL/Fl_Double_Window.H>

#include <functional>
#include <string>

#include "../records/CRecordDoubles.h"
#include "CMainWindowTexts.h"

class Fl_Box;
class Fl_Button;
class Fl_Hold_Browser;
class Fl_Round_Button;

class CDoublesDialog : public Fl_Double_Window {
public:
    // Merges the record `otherKey` into `keptKey`; true when it was merged (the doubles then
    // hold the pairs as they are after it).
    using Merge = std::function<bool(const std::string& keptKey, const std::string& otherKey)>;

    // Builds the dialog for `doubles` and shows it. The caller runs Fl::wait() while shown()
    // is true.
    CDoublesDialog(const CMainWindowTexts& texts, const CRecordDoubles& doubles, Merge merge);
    ~CDoublesDialog() override;
    CDoublesDialog(const CDoublesDialog&) = delete;
    CDoublesDialog& operator=(const CDoublesDialog&) = delete;

    // Shows the pairs of the doubles again (after they changed), none chosen.
    void Refresh();
    // Chooses pair `pair` (from 0) as a click on its line does; false past the pairs.
    bool ChoosePair(int pair);
    // The pair chosen (-1 when none), and whether its first contact is the one kept.
    int ChosenPair() const;
    bool KeepsFirst() const;
    // Which of the pair's two contacts is kept.
    void KeepFirst(bool first);

    // How a line names a contact: its name, and its e-mail address or mobile number.
    static std::string Describe(const AddressRecord& record, const std::string& unnamed);
    // A choice of the two to keep by default: the one that holds more values.
    static bool FirstHoldsMore(const AddressRecord& first, const AddressRecord& second);

    Fl_Hold_Browser* List() const { return m_pList; }
    Fl_Button* MergeButton() const { return m_pMerge; }
    Fl_Button* CloseButton() const { return m_pClose; }
    Fl_Box* Summary() const { return m_pSummary; }

    void resize(int x, int y, int w, int h) override;

private:
    static void ListCb(Fl_Widget* widget, void* self);
    static void MergeCb(Fl_Widget* widget, void* self);
    static void CloseCb(Fl_Widget* widget, void* self);
    static void KeepCb(Fl_Widget* widget, void* self);
    void ShowChoice();
    void Place();
    const CRecordDoubles::CPair* Chosen() const;
    const std::string& ReasonText(CRecordMatcher::EReason reason) const;

    const CMainWindowTexts& m_texts;
    const CRecordDoubles& m_doubles;
    Merge m_fnMerge;
    std::string m_strSummary;
    std::string m_strKeepFirst;
    std::string m_strKeepSecond;
    Fl_Box* m_pSummary = nullptr;
    Fl_Hold_Browser* m_pList = nullptr;
    Fl_Box* m_pKeepLabel = nullptr;
    Fl_Round_Button* m_pKeepFirst = nullptr;
    Fl_Round_Button* m_pKeepSecond = nullptr;
    Fl_Button* m_pMerge = nullptr;
    Fl_Button* m_pClose = nullptr;
};
