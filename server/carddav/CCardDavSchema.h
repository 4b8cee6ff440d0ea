// What the address books' ETags and sync tokens are made from. The database server keeps a
// change marker in every row itself, with no trigger and no row of its own, so that every
// path that changes a record counts - the desktop program's own statements, an import, a
// CardDAV request, another gateway or node of the same cluster - at no cost the writer
// would notice:
//   dav_changed: an invisible DATETIME(6) column of quorvendal_addressbook and of its More
//     details (quorvendal_addressbook_details), DEFAULT CURRENT_TIMESTAMP(6) ON UPDATE
//     CURRENT_TIMESTAMP(6): the server sets it when a row is written with another value and
//     leaves it when a write changes nothing; it is not in SELECT * nor in a table's
//     description. A card's tag comes from its record's marker and its values' (CDavCardTag);
//   quorvendal_dav_state (user_id, token, made, cards, state): the states of a book told to
//     clients (CDavBookState's stored form) under their tokens' digests, so that any gateway
//     answers any token; each book keeps its newest few (CDavReads), and Prune lets go of
//     those past their days (the newest of each book stays);
//   quorvendal_dav_name (user_id, CLSID, href, uid), written by CardDAV requests only: the
//     resource name and UID a client gave a card (none: "<CLSID>.vcf" and the CLSID).
// The earlier layouts (versions, counters and tombstones kept by triggers) are moved over
// at start with a log line; the devices sync their books from the start once (their tokens
// of those forms get 403).
// Runs on the main thread at start (Ensure) and on a worker now and then (Prune), each on a
// connection of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDbConnection;

class CCardDavSchema {
public:
  static constexpr int kDefaultStateDays = 90;
  static constexpr int kDefaultKeepStates = 20;

  // Adds the markers and creates the tables when they are missing, and moves the earlier
  // layouts over. bCluster: the server is a node of a Galera cluster. False with the
  // database's message when that cannot be done (on an operator's server the account needs
  // the ALTER and CREATE privileges once, see server/README.md); the address book is left
  // working.
  static bool Ensure(CDbConnection& connection, bool& bCluster, std::string& strError);

  // Lets go of the sync states stored more than nDays days ago (each book's newest stays) and
  // of the names of cards whose record is gone. False with the database's message.
  static bool Prune(CDbConnection& connection, int nDays, std::uint64_t& nStates, std::string& strError);

  // The statements that add the markers to tables without them, and that take them away
  // (for a measurement of what they cost).
  static std::vector<std::string> MarkerStatements();
  static std::vector<std::string> DropMarkerStatements();
};
