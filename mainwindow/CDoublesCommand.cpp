#include "CDoublesCommand.h"

#include "CDoublesDialog.h"

#include "../foundation/CFailureText.h"
#include "../foundation/CLabelText.h"
#include "../platform/gui/CGuiServices.h"
#include "../platform/gui/CModalDialogs.h"
#include "../records/CRecordDoubles.h"

#include <FL/Fl.H>

using T = CMainWindowTexts;

CDoublesCommand::CDoublesCommand(const CMainWindowTexts& texts, CUndoHistory& undo, CHooks hooks)
    : m_texts(texts), m_undo(undo), m_hooks(std::move(hooks))
{
}

void CDoublesCommand::Run(CAutoCode_User& layer, std::uint32_t owner)
{
    CRecordDoubles doubles;
    std::string error;
    if (!doubles.Find(layer, owner, error)) {
        CGuiServices::Dialogs().Alert(CFailureText::ForAlert(Text(T::kDoublesFailure) + error));
        return;
    }
    CDoublesDialog dialog(m_texts, doubles, [&](const std::string& kept, const std::string& other) {
        return Merge(layer, owner, doubles, kept, other);
    });
    m_pDialog = &dialog;
    while (dialog.shown())
        Fl::wait();
    m_pDialog = nullptr;
}

bool CDoublesCommand::Merge(CAutoCode_User& layer, std::uint32_t owner, CRecordDoubles& doubles,
                            const std::string& kept, const std::string& other)
{
    std::string keptName, otherName;
    for (const AddressRecord& record : doubles.Records()) {
        if (record.CLSID == kept)
            keptName = CMainWindowTexts::ContactName(record, Text(T::kUnnamedContact));
        if (record.CLSID == other)
            otherName = CMainWindowTexts::ContactName(record, Text(T::kUnnamedContact));
    }
    // "Yes" deletes a record: Enter alone must not say it, and the question names both.
    if (!CGuiServices::Dialogs().AskDefaultNo(
            FillPlaceholders(Text(T::kMergeQuestion), {{"other", otherName}, {"kept", keptName}})))
        return false;
    AddressRecord keptBefore, deleted;
    bool keptWritten = false;
    std::string error;
    const bool merged = CRecordDoubles::Merge(layer, owner, kept, other, keptBefore, deleted, keptWritten, error);
    if (merged)
        m_undo.PushMerged(keptBefore, deleted);
    else if (keptWritten)
        // The kept record took the other's values and the other one is still there: Undo
        // takes the kept one back.
        m_undo.PushEdited(keptBefore);
    if (merged || keptWritten) {
        std::string reread;
        doubles.Find(layer, owner, reread);
        if (m_hooks.m_fnChanged)
            m_hooks.m_fnChanged(kept);
    }
    if (!merged) {
        CGuiServices::Dialogs().Alert(CFailureText::ForAlert(Text(T::kMergeFailure) + error));
        return keptWritten;
    }
    if (m_hooks.m_fnStatus)
        m_hooks.m_fnStatus(FillPlaceholders(Text(T::kStatusMerged), {{"other", otherName}, {"kept", keptName}}));
    return true;
}
