#include "CUndoHistory.h"

#include "../records/CAutoCode_User.h"

void CUndoHistory::Push(CStep step)
{
    m_dqSteps.push_front(std::move(step));
    if (m_dqSteps.size() > kMaxSteps)
        m_dqSteps.pop_back();
}

void CUndoHistory::PushDeleted(const AddressRecord& record)
{
    CStep step;
    step.m_eKind = EKind::Deleted;
    step.m_record = record;
    Push(std::move(step));
}

void CUndoHistory::PushAdded(const AddressRecord& record)
{
    CStep step;
    step.m_eKind = EKind::Added;
    step.m_record = record;
    Push(std::move(step));
}

void CUndoHistory::PushEdited(const AddressRecord& before)
{
    CStep step;
    step.m_eKind = EKind::Edited;
    step.m_record = before;
    Push(std::move(step));
}

void CUndoHistory::PushMerged(const AddressRecord& keptBefore, const AddressRecord& deleted)
{
    CStep step;
    step.m_eKind = EKind::Merged;
    step.m_record = keptBefore;
    step.m_other = deleted;
    Push(std::move(step));
}

bool CUndoHistory::Restore(CAutoCode_User& layer, const AddressRecord& record, bool insert, bool& written,
                           std::string& error)
{
    if (!written) {
        std::string message;
        if (!(insert ? layer.InsertRecord(record, &message) : layer.UpdateRecordString(record, &message))) {
            error = message.empty() ? std::string("no answer from the server") : message;
            return false;
        }
        written = true;
    }
    // A record put back anew has no further values yet; an updated one may have others now.
    return layer.WriteDetails(record.user_id, record.CLSID, record.moreDetails, &error,
                              insert ? 0 : CAutoCode_User::kUnknownCount);
}

bool CUndoHistory::UndoNewest(CAutoCode_User& layer, std::string& shownKey, std::string& error)
{
    if (m_dqSteps.empty()) {
        error = "nothing to undo";
        return false;
    }
    CStep& step = m_dqSteps.front();
    switch (step.m_eKind) {
    case EKind::Deleted:
        if (!Restore(layer, step.m_record, true, step.m_bRecordBack, error))
            return false;
        shownKey = step.m_record.CLSID;
        break;
    case EKind::Added:
        if (!layer.DeleteRecord(step.m_record.CLSID, &error))
            return false;
        shownKey.clear();
        break;
    case EKind::Edited:
        if (!Restore(layer, step.m_record, false, step.m_bRecordBack, error))
            return false;
        shownKey = step.m_record.CLSID;
        break;
    case EKind::Merged:
        // The deleted one first: should the second write fail, the step can be tried again
        // and the other record is not lost meanwhile.
        if (!Restore(layer, step.m_other, true, step.m_bOtherBack, error) ||
            !Restore(layer, step.m_record, false, step.m_bRecordBack, error))
            return false;
        shownKey = step.m_record.CLSID;
        break;
    }
    m_dqSteps.pop_front();
    return true;
}
