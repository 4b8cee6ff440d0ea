// What the main window can take back in this session, newest first: a deleted record (put
// back as it was: its key, owner, columns, photo and further values), a new record (undone
// by deleting it), a saved edit (the record as it was before it, further values included),
// and a merge of two records (the kept one as it was, the other one put back). At most
// kMaxSteps are kept; older ones are forgotten.
// Undoing goes through the record layer; a step that cannot be undone (the server cannot be
// reached) stays the newest, so it can be tried again.
// A value type (the record layer is given to Undo); GUI thread only.
#pragma once
#include "../records/AddressRecord.h"

#include <cstddef>
#include <deque>
#include <string>

class CAutoCode_User;

class CUndoHistory {
public:
    static constexpr std::size_t kMaxSteps = 30;

    enum class EKind { Deleted, Added, Edited, Merged };
    struct CStep {
        EKind m_eKind = EKind::Deleted;
        // Deleted, Edited, Merged (the kept record): the record as it was, with its photo and
        // its further values. Added: the new record as saved.
        AddressRecord m_record;
        // Merged: the record the merge deleted.
        AddressRecord m_other;
        // What an undo that failed half-way has already written back, so that trying again
        // goes on from there: the other record, the record's columns.
        bool m_bOtherBack = false;
        bool m_bRecordBack = false;
    };

    void PushDeleted(const AddressRecord& record);
    void PushAdded(const AddressRecord& record);
    void PushEdited(const AddressRecord& before);
    void PushMerged(const AddressRecord& keptBefore, const AddressRecord& deleted);

    bool IsEmpty() const { return m_dqSteps.empty(); }
    std::size_t Size() const { return m_dqSteps.size(); }
    // The newest step (the history must not be empty).
    const CStep& Newest() const { return m_dqSteps.front(); }

    // Takes the newest step back through `layer`. True, and the step is gone, when it was
    // undone; `shownKey` is then the record to show (the one put back or restored, or empty
    // when an undone new record is gone). False with the reason in `error`, the step kept.
    bool UndoNewest(CAutoCode_User& layer, std::string& shownKey, std::string& error);

private:
    void Push(CStep step);
    // Puts `record` back as it was: inserted anew (`insert`) or updated, then its further
    // values written; `written` says (and is set once) the columns are back.
    static bool Restore(CAutoCode_User& layer, const AddressRecord& record, bool insert, bool& written,
                        std::string& error);

    std::deque<CStep> m_dqSteps;
};
