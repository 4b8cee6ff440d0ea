// Merges one contact into a record of the book without losing anything of either: every
// empty column of the record takes the contact's value; a value of the contact that differs
// from the record's own is added to the record's further values (More details) as the
// property its column stands for (a second mobile number as a mobile phone, a second home
// address as a home address, another name as a note labelled "Other name"), unless the
// record holds it there already; the contact's further values the record lacks are added.
// The record's key, owner and photo stay (the contact's photo fills an empty one); the
// contact's web-site login and password only fill empty ones, since a secret is never copied
// into the further values.
// Used by the imports' "update the records" and the main window's Merge.
// Pure functions; safe on any thread.
#pragma once
#include "AddressRecord.h"

class CRecordMerge {
public:
    // The label of the note that keeps a differing name.
    static const char* const kOtherNameLabel;  // "Other name"

    // Merges `contact` into `record`. True when `record` changed.
    static bool Merge(AddressRecord& record, const AddressRecord& contact);
};
