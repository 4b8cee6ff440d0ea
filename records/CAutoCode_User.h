// The record layer of the address book: the SQL of the record operations on table
// quorvendal_addressbook, the forwarding of page, count and CSV-row operations with this
// table's name and column descriptions, and the paged download behind the CSV export.
// The constructor fetches the table's column descriptions ("quorvendal_addressbook ").
// Threads: used from the GUI thread; the download status (queue and running flag) may be
// read from another thread. Sends are serialised per object (see CMySQLUtil), and the bulk
// upload of CMySQLUtil may run on its own worker meanwhile.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "../dbremote/CCsvWriter.h"
#include "../dbremote/CMySQLUtil.h"
#include "AddressRecord.h"
#include "CContactQuery.h"
#include "CRecordDetail.h"

class CAutoCode_User : public CMySQLUtil {
public:
    static constexpr const char* kTableName = "quorvendal_addressbook";
    // Text shown (and returned) when the birthday is neither empty nor a valid date.
    static constexpr const char* kInvalidBirthday = "Please provide validate Date data for Birth Day!";
    // Tries of a page the server could not be reached for, or whose answer did not come in
    // time, before a page fetch gives up.
    static constexpr int kPageTries = 3;
    // LastDownloadError() of a download that found no matching row.
    static constexpr const char* kNoRecordsToDownload = "No records to download.";
    // The name of the More details among the columns of the CSV download (no column of the
    // table: a record's further values, one a line, CRecordDetailsText).
    static constexpr const char* kDetailsColumn = "More details";
    // What an export (CSV or vCard) that found no records tells the user.
    static constexpr const char* kNoRecordsToExport = "There are no records to export: nothing was written.";

    CAutoCode_User();
    ~CAutoCode_User() override = default;

    // ---- Statements (pure) ----
    static std::string BuildFindStatement(const std::string& column, const std::string& value,
                                          const std::string& comparison);
    static std::string BuildInsertStatement(const AddressRecord& record);
    // One INSERT of several records, in the columns and value forms of the one above.
    static std::string BuildInsertStatement(const std::vector<const AddressRecord*>& records);
    // An empty birthday is written as NULL (no birthday known); every other value quoted.
    // `withWebPassword` false leaves comp_web_LogPwd's value out (the form for the log).
    static std::string BuildUpdateStatement(const AddressRecord& record, bool withWebPassword = true);
    static std::string BuildDeleteStatement(const std::string& clsid);
    // " SELECT a,b FROM quorvendal_addressbook where  <col>    <op>  <N>  ".
    static std::string BuildDownloadStatement(const ColumnValueList& columns, std::int64_t number,
                                              const std::string& conditionColumn,
                                              const std::string& comparison);

    // ---- Record operations ----

    // Looks records up by one condition. False when the exchange fails, `records` is null,
    // or the reply is malformed (records mapped before stay); `error` (when given) then says
    // why: the transport's or the server's failure text, or what was wrong with the reply.
    // True with an empty map when nothing matched.
    bool FindRecords(const std::string& column, const std::string& value, const std::string& comparison,
                     RecordMap* records, std::string* error = nullptr);
    // Inserts a record. False without sending when the birthday is neither empty nor valid
    // (IsValidBirthday; `message` gets kInvalidBirthday); otherwise ExecuteInsert's flag,
    // with a non-empty reply text (the failure text on failure) in `message` when given.
    bool InsertRecord(const AddressRecord& record, std::string* message);
    // Inserts several records in one statement (all or none). As InsertRecord for the
    // birthdays (no record is sent when one is invalid), flag and message.
    bool InsertRecords(const std::vector<const AddressRecord*>& records, std::string* message);
    // Updates the record's columns firstName .. Notes and user_image, by CLSID. As
    // InsertRecord for the birthday, flag and message.
    bool UpdateRecordString(const AddressRecord& record, std::string* message);
    // Deletes the record with that key. False when the server did not confirm the delete,
    // with the reason in `error` (when given): the transport's or the server's failure
    // text. True without sending anything for an empty key.
    bool DeleteRecord(const std::string& clsid, std::string* error = nullptr);

    // True when the whole text is a date "YYYY-MM-DD", alone or followed by one white-space
    // character and a time "hh:mm:ss" (month also as an English name, full or three letters,
    // in title, upper or lower case), and the day exists in that month (no 30 February).
    static bool IsValidDateTime(const std::string& text);
    // A birthday the record layer sends: empty (stored as NULL) or IsValidDateTime.
    static bool IsValidBirthday(const std::string& text);
    // The local time as "%Y-%m-%d %I:%M:%S" (12-hour clock, no AM/PM marker).
    static std::string CurrentDateTimeText();

    // ---- Forwarding with this table ----
    bool QueryRecordPage(std::int32_t firstRow, std::uint16_t rowCount, ColumnMap* columns, PageRows* rows,
                         std::uint8_t numericOwner, const std::string* ownerColumn,
                         const std::string& ownerValue, const std::string& findField,
                         const std::string& findOperator, const std::string& findValue,
                         const std::string& sortField, const std::string& sortType);
    // All rows of the table.
    std::uint32_t CountAllRecords();
    std::uint32_t CountRecords(std::uint8_t numericOwner, const std::string* ownerColumn,
                               const std::string& ownerValue, const std::string& findField,
                               const std::string& findType, const std::string& findOperator,
                               const std::string& findValue);
    // The same count, telling a failure from a count of 0: false with the reason in `error`
    // and `count` unchanged when the exchange failed or the reply holds no number.
    bool CountRecords(std::uint8_t numericOwner, const std::string* ownerColumn, const std::string& ownerValue,
                      const std::string& findField, const std::string& findType,
                      const std::string& findOperator, const std::string& findValue, std::uint32_t& count,
                      std::string& error);
    // All rows of the table, telling a failure as the one above does.
    bool CountAllRecords(std::uint32_t& count, std::string& error);

    // One page of a record query: rows [start, start + count) of `sql` (every row when
    // count is 0) as the reply's AUTOCODE member, one child per row (for CRecordMapping).
    // A page the server could not be reached for, or whose answer did not come in time, is
    // asked for again, kPageTries times in all; any other failure (the server refused the
    // statement or the request, an answer that does not read) ends it at once. False with
    // the reason in `error`: the transport's or the server's failure text, or what was wrong
    // with the answer.
    bool FetchRecordPage(const std::string& sql, std::int32_t start, std::int32_t count,
                         boost::property_tree::ptree& rows, std::string& error);
    // One CSV row into this table, values typed by the column descriptions. The row's
    // fields as the CSV reader gave them, or as one line split at `delimiter`.
    bool AddCSVRecord(const ColumnPairList& columns, std::string* error,
                      const std::vector<std::string>& fields);
    bool AddCSVRecord(const ColumnPairList& columns, std::string* error, const std::string& valuesLine,
                      const std::string& delimiter);

    // ---- The whole book ----

    // The owner's records with every column but the photo (which the search for doubles
    // does not look at), and their further values, in key order; read in pages of
    // kBookRowsPerQuery (fewer when an answer would be too large). False with the reason.
    static constexpr std::int32_t kBookRowsPerQuery = 2000;
    bool ReadOwnerRecords(std::uint32_t owner, std::vector<AddressRecord>& records, std::string& error);

    // ---- The main window's list (CContactQuery) ----

    // One page of the contacts `query` selects, with the columns of `columns` (rows keyed
    // "NNNNNNNN_CLSID", values in the columns' order), and how many contacts it selects in
    // all. A search reads the gateway's search index (a capped statement that brings the
    // page and the count at once when they match few, else the page in the order's index and
    // the count); without that index (an older schema) it reads the rows themselves, from
    // then on. False with the reason in `error` (rows emptied, total unchanged).
    bool QueryContacts(const CContactQuery& query, const ColumnMap& columns, PageRows& rows, std::uint32_t& total,
                       std::string& error);
    // How many contacts `query` selects (its page plays no part).
    bool CountContacts(const CContactQuery& query, std::uint32_t& total, std::string& error);
    // Whether the searches still read the search index (false once the gateway's schema
    // turned out to have none).
    bool UsesSearchIndex() const { return m_bSearchIndex; }

    // ---- More details (the records' further values, CRecordDetailsSql) ----

    static constexpr std::size_t kUnknownCount = static_cast<std::size_t>(-1);
    // Further values asked for in one query at most (fewer when the answer would be too large).
    static constexpr std::int32_t kDetailRowsPerQuery = 10000;

    // The further values of the record `clsid` of owner number `owner` (the record's
    // user_id), in their order; empty when it has none. False with the reason in `error`
    // (when given) when they could not be read (`details` then holds none).
    bool FindDetails(std::uint64_t owner, const std::string& clsid, CRecordDetails& details,
                     std::string* error = nullptr);
    // The same for several records of the owner at once: CLSID -> values, records without
    // further values left out.
    bool FindDetails(std::uint64_t owner, const std::vector<std::string>& clsids,
                     std::map<std::string, CRecordDetails>& details, std::string* error = nullptr);
    // The further values of the owner's records whose CLSIDs lie from `first` to `last` in
    // the table's order (a page of records in key order): CLSID -> values.
    bool FindDetailsInRange(std::uint64_t owner, const std::string& first, const std::string& last,
                            std::map<std::string, CRecordDetails>& details, std::string* error = nullptr);
    // The further values of all the owner's records: CLSID -> values.
    bool FindDetails(std::uint64_t owner, std::map<std::string, CRecordDetails>& details,
                     std::string* error = nullptr);
    // Makes `details` the record's further values (the record must exist). `storedBefore`
    // is how many it had (kUnknownCount when that is not known): the rows beyond the new
    // values are deleted only when there may be some, so nothing is sent for a record that
    // had none and gets none. False with the transport's or the server's reason in `error`.
    bool WriteDetails(std::uint64_t owner, const std::string& clsid, const CRecordDetails& details,
                      std::string* error = nullptr, std::size_t storedBefore = kUnknownCount);
    // The further values of new records (none stored before), in one statement. True at once
    // when none of them has any.
    bool WriteNewDetails(std::uint64_t owner, const std::vector<const AddressRecord*>& records,
                         std::string* error = nullptr);

    // ---- Column descriptions ----

    // Captions and names of the shown columns of `table`, indexed 0, 1, 2 ... (see the
    // language file's DB_TEXT section). The success flag of GetFieldsInfo; the maps are
    // unchanged when it fails or the table has no columns.
    bool LoadColumnCaptions(const std::string& languageFile, const std::string& table,
                            std::map<std::uint16_t, std::string>& captions,
                            std::map<std::uint16_t, std::string>& names);
    // The description of this table's column `name` (exact). False when there is none.
    bool FindColumnByName(const std::string& name, ColumnDescription& out) const;
    // Copies of this table's descriptions. False when the list was not fetched or no
    // output is given.
    bool GetColumnDescriptions(std::map<std::string, ColumnDescription>* out) const;
    bool GetColumnDescriptions(ColumnDescriptionList* out) const;

    // ---- Export download ----

    // Downloads the chosen columns of every row whose `conditionColumn` compares to
    // `number`, `pageSize` rows per query, one line per row (values through
    // CCsvWriter::QuoteField, joined with `delimiter`) appended to `lines` under the row
    // keys " 00000001 " .... kDetailsColumn among the columns gives each record's More
    // details (of owner `number`); an unknown birthday (NULL) is an empty field. Pages come
    // through FetchRecordPage, a page the gateway finds too large in halves; a page it cannot fetch ends
    // the download with false and a status text saying which rows and why. False also when
    // no row matched (LastDownloadFoundNothing), the count failed or a row did not read
    // (LastDownloadError says why; the rows after such a row in its page are left out, the
    // pages after it still read). `columns` keeps the last row's values.
    bool FindAllRecordsCSVInt(std::int64_t number, ColumnValueList& columns, CsvLineList& lines,
                              std::uint16_t pageSize, const std::string& conditionColumn,
                              const std::string& comparison, const std::string& delimiter);
    // False (out unchanged) while no download runs; otherwise empties `out`, moves the
    // oldest status text into it when there is one, and returns true.
    bool NextDownloadStatus(std::string& out);
    bool IsDownloadRunning() const { return m_bDownloadRunning.load(); }
    // Why the last download failed (empty after a success).
    std::string LastDownloadError() const;
    // True when the last download failed only because no row matched (the count was 0).
    bool LastDownloadFoundNothing() const { return m_bLastDownloadFoundNothing; }

private:
    // The further values the statement `sql` selects, page by page (see FindDetails).
    bool FetchDetails(const std::string& sql, std::map<std::string, CRecordDetails>& details, std::string* error);

    // One QUERY of the list; `total` gets the kTotalMember of its first row when it has one.
    bool FetchContactRows(const std::string& sql, PageRows& rows, std::uint32_t* total, std::string& error);
    // After a search statement failed: true (and the index is not used again) when the
    // failure says the schema has no search index.
    bool DropSearchIndexOn(const std::string& error);
    CContactQuery::EShape SearchShape() const;

    bool m_bSearchIndex = true;
    std::atomic<bool> m_bDownloadRunning{false};
    bool m_bLastDownloadFoundNothing = false;
    LockedQueue<std::string> m_downloadStatus;
    std::string m_strLastDownloadError;
};
