// The main window's Find doubles: reads the user's records, shows their possible doubles
// (CDoublesDialog) and merges the pair the user chooses - after asking, with "No" as the
// default, since the merge deletes a record - keeping the merge in the undo history.
// Threads: GUI thread only. Ownership: the texts and the history are the window's and must
// outlive the command.
#pragma once
#include "CMainWindowTexts.h"
#include "CUndoHistory.h"

#include <cstdint>
#include <functional>
#include <string>

class CAutoCode_User;
class CDoublesDialog;
class CRecordDoubles;

class CDoublesCommand {
public:
    struct CHooks {
        // The book changed: `kept` is the record to show (the one merged into).
        std::function<void(const std::string& kept)> m_fnChanged;
        // What the merge did, for the status line.
        std::function<void(const std::string& text)> m_fnStatus;
    };

    CDoublesCommand(const CMainWindowTexts& texts, CUndoHistory& undo, CHooks hooks);

    // Runs the command for the records of `owner`; returns when the dialog is closed. A read
    // that fails says why in an alert.
    void Run(CAutoCode_User& layer, std::uint32_t owner);
    // The dialog while it is open (null otherwise).
    CDoublesDialog* Dialog() const { return m_pDialog; }

private:
    // Asks, merges `other` into `kept` and reads the doubles anew. True when the book changed.
    bool Merge(CAutoCode_User& layer, std::uint32_t owner, CRecordDoubles& doubles, const std::string& kept,
               const std::string& other);
    const std::string& Text(CMainWindowTexts::EText text) const { return m_texts.Get(text); }

    const CMainWindowTexts& m_texts;
    CUndoHistory& m_undo;
    CHooks m_hooks;
    CDoublesDialog* m_pDialog = nullptr;
};
