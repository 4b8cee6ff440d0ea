// The change tracking behind the address books' ETags and sync tokens, kept by triggers on
// quorvendal_addressbook and its More details (quorvendal_addressbook_details), so that every
// path that changes a record counts - the desktop program's own statements, an import, a
// CardDAV request, another gateway of the same cluster:
//   dav_node, dav_version: two invisible columns of the record's own row, set before each
//     insert and update of the row (the record's card version, its ETag); a change of a
//     record's More details touches the record's row once per statement;
//   quorvendal_dav_counter (user_id, node, ctag): the counter the versions come from, one per
//     owner and database node (a Galera node's wsrep_node_name; 0 on a single server). The
//     row is locked by each change until it commits, so one node's versions of a book follow
//     the order of the commits, and the cluster applies each node's commits in that order
//     everywhere; two nodes writing one book at once never touch the same counter row, so
//     neither loses its write to the other's (only writes of the same record conflict);
//   quorvendal_dav_gone (user_id, CLSID, node, version, deleted_at): the tombstone of a
//     deleted record (or of one moved to another owner or key), for the next sync reports;
//   quorvendal_dav_pruned (user_id, node, version): the newest version of the tombstones
//     pruned so far; a sync token older than it gets 403 valid-sync-token;
//   quorvendal_dav_name (user_id, CLSID, href, uid), written by CardDAV requests only: the
//     resource name and UID a client gave a card (none: "<CLSID>.vcf" and the CLSID).
// The earlier layout (a version row per record and a counter per owner, written after each
// change) is moved over at start with a log line: the records are given versions of the new
// counter and devices sync once from the start (their tokens of the earlier form get 403).
// Runs on the main thread at start (Ensure) and on a worker now and then (Prune), each on a
// connection of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDbConnection;

class CCardDavSchema {
public:
  static constexpr const char* kCounterTable = "quorvendal_dav_counter";
  static constexpr const char* kGoneTable = "quorvendal_dav_gone";
  static constexpr const char* kPrunedTable = "quorvendal_dav_pruned";
  static constexpr const char* kNameTable = "quorvendal_dav_name";
  static constexpr int kDefaultTombstoneDays = 90;

  // Creates the columns, tables and triggers when they are missing, moves the earlier
  // layout over and gives records without a version one. False with the database's message
  // when that cannot be done (on an operator's server the account needs the ALTER and TRIGGER
  // privileges, see server/README.md); the address book is left working.
  static bool Ensure(CDbConnection& connection, std::string& strError);

  // Removes the tombstones older than nDays days (and the names of cards that are gone
  // with them), noting the newest version removed per book and node. False with the
  // database's message.
  static bool Prune(CDbConnection& connection, int nDays, std::uint64_t& nPruned, std::string& strError);

  // The statements that make the tracking (after the columns are there), in order, for a
  // server with Galera's variables (bNodes) or without; and the triggers' names.
  static std::vector<std::string> Statements(bool bNodes);
  static const std::vector<std::string>& TriggerNames();
};
