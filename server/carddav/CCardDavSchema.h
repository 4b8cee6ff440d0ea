// The change tracking behind the address books' ETags and sync tokens. Two tables beside
// the address book, written only by triggers on quorvendal_addressbook and on its More
// details (quorvendal_addressbook_details), so that every path that changes a record counts
// - the desktop program's own statements, an import, a CardDAV request, another gateway of
// the same cluster:
//   quorvendal_dav_book (user_id, ctag): a counter per owner, raised by every change of one
//     of the owner's records; the book's sync token and CTag;
//   quorvendal_dav_card (user_id, CLSID, version, deleted): per record the counter's value
//     at its last change (the card's ETag), kept after a delete as a tombstone so that the
//     next sync reports it.
// Beside them quorvendal_dav_name (user_id, CLSID, href, uid), written by CardDAV requests
// only: the resource name and UID a client gave a card (none: "<CLSID>.vcf" and the CLSID).
// The counter row of an owner is locked by each change until its statement commits, so the
// versions of one book follow the order of the commits, also in a cluster (where two nodes
// changing one book at once see a certification conflict, which the losing statement reports
// as a deadlock). Records older than the triggers have no row and count as version 0.
// Runs once at start on the main thread, on the set-up connection.
#pragma once

#include <string>

class CDbConnection;

class CCardDavSchema {
public:
  static constexpr const char* kBookTable = "quorvendal_dav_book";
  static constexpr const char* kCardTable = "quorvendal_dav_card";
  static constexpr const char* kNameTable = "quorvendal_dav_name";

  // Creates the three tables and the six triggers when they are missing. False with the
  // database's message when they cannot be made (on an operator's server the account needs
  // the TRIGGER privilege, see server/README.md); the address book is left as it was.
  static bool Ensure(CDbConnection& connection, std::string& strError);

  // The statements Ensure runs, in order (for tests and the benchmark).
  static const char* const* Statements(int& nCount);
};
