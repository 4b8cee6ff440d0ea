// The remote database layer: every database action is one SQL text (or a table name)
// placed in an AutCodeUser request, written as XML and posted through the CCurl_Util
// worker; the server answers JSON whose member AUTOCODE carries the result.
// CMySQLUtil adds the command envelope and the table operations (counts, paging, table
// information, CSV import statements, the bulk upload of a CSV file into a new table).
// Threads: the send operations block the calling thread for one exchange. Sends through
// one object are serialised (a second caller waits for the first exchange to end), so the
// bulk upload worker and the GUI thread never take each other's answers.
// Ownership: the object owns its transport worker and its upload worker; the destructor
// stops the upload (after the row in flight) and joins it.
// The pure Build* functions give the exact statement texts the send operations use.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/property_tree/ptree_fwd.hpp>

#include "../transport/CCurl_Util.h"
#include "CImportResult.h"
#include "ColumnDescription.h"

// Display index -> column name of the shown columns.
using ColumnMap = std::map<std::uint16_t, std::string>;
// Row key ("%0.8ld" + "_" + CLSID) -> the row's values, one per column of the reply besides
// CLSID, in the reply's order (a value may hold any character, ";" included).
using PageRows = std::map<std::string, std::vector<std::string>>;
// (column name, second text) as the CSV import takes a header field.
using ColumnPair = std::pair<std::string, std::string>;
using ColumnPairList = std::vector<ColumnPair>;
using ColumnDescriptionList = std::vector<ColumnDescription>;

class CMySQLUtil : public CCurl_Util {
public:
    CMySQLUtil();
    ~CMySQLUtil() override;

    // ---- Shared helpers (pure) ----

    // The value for use between single quotes: a backslash before \ ' ", and NUL, LF, CR,
    // 0x1A written as \0 \n \r \Z.
    static std::string QuoteSqlText(const std::string& value);
    // True for a decimal number: optional sign, digits, optional '.' followed by digits.
    // No exponent, no blanks; the empty text is not a number.
    static bool IsBareNumber(const std::string& value);
    // `value` bare when IsBareNumber, otherwise "'" + QuoteSqlText(value) + "'".
    static std::string NumberOrQuoted(const std::string& value);
    // A name from outside (a CSV file) as a MySQL quoted identifier: `name`, inner ` doubled.
    static std::string QuoteIdentifier(const std::string& name);
    // Empty or exactly "None".
    static bool IsAbsent(const std::string& text);
    // The key of the n-th row of a reply or download: " %0.8ld " (" 00000012 ").
    static std::string RowKey(long n);
    // Splits at every occurrence of `delimiter`; pieces are not trimmed. An empty text
    // gives one empty piece; an empty delimiter gives the whole text as one piece.
    static std::vector<std::string> SplitText(const std::string& text, const std::string& delimiter);

    // ---- Command envelope ----

    // The XML request body for a command of `kind` ("QUERY", "COUNT", "INSERT", "DELETE",
    // "TABLEINFO") carrying `text`; an empty text is sent as NONE.
    static std::string BuildCommandBody(const std::string& kind, const std::string& text);
    // `sql` followed by " LIMIT start, count " when count is non-zero, else `sql` unchanged.
    static std::string BuildLimitedQuery(const std::string& sql, std::int32_t start, std::int32_t count);

    // The command settings as read from their texts: HttpSSL is true exactly when it is
    // "true" in any letter case; HttpRespWait is read as a leading decimal integer (0 when
    // the text does not start with one).
    static bool TlsFlagFromText(const std::string& text);
    static std::int32_t RespWaitFromText(const std::string& text);

    // Posts a QUERY (with the LIMIT clause above). The reply text, or empty on any failure.
    std::string ExecuteQuery(const std::string& sql, std::int32_t start, std::int32_t count);
    // Posts a COUNT and reads AUTOCODE.total; 0 for any failure or a non-numeric total.
    std::int32_t GetRowCount(const std::string& sql);
    // The same, telling a failure from a count of 0: false with the reason in `error`
    // (total 0) when the exchange failed or the reply holds no number.
    bool CountRows(const std::string& sql, std::int32_t& total, std::string& error);
    // Posts an INSERT (any data-changing statement). Returns the transport's verdict;
    // `reply` receives the reply text on success and the failure text on failure.
    bool ExecuteInsert(const std::string& sql, std::string& reply);
    // Posts a DELETE. The reply when the exchange succeeded with a non-empty reply;
    // otherwise empty, with the failure text (or the empty reply) in `error`.
    std::string ExecuteDelete(const std::string& sql, std::string& error);
    // Posts a TABLEINFO for `table` and appends its columns to `out` (positions continue
    // from out.size()). False on a transport failure (out unchanged) or a malformed reply
    // (descriptions before the bad child stay).
    bool GetFieldsInfo(const std::string& table, ColumnDescriptionList& out);
    // Parses a TABLEINFO reply into `out` as GetFieldsInfo does.
    static bool ParseTableInfo(const std::string& reply, ColumnDescriptionList& out);

    // The first description in this object's list (m_columnDescriptions) with that
    // position, copied into `out`. False (out unchanged) when there is none.
    bool FindColumnDescription(std::uint16_t position, ColumnDescription& out) const;
    static bool FindColumnDescription(const ColumnDescriptionList& list, std::uint16_t position,
                                      ColumnDescription& out);

    // ---- Counts and pages ----

    // "SELECT COUNT(*) as total FROM <table>" with the find and owner conditions.
    // ownerColumn null: no owner condition.
    static std::string BuildCountStatement(std::uint8_t numericOwner, const std::string* ownerColumn,
                                           const std::string& ownerValue, const std::string& table,
                                           const std::string& findField, const std::string& findType,
                                           const std::string& findOperator, const std::string& findValue);
    // The page SELECT (column part, conditions, ORDER BY, LIMIT).
    static std::string BuildPageStatement(std::int32_t firstRow, std::uint16_t rowCount,
                                          const ColumnMap* columns, std::uint8_t numericOwner,
                                          const std::string* ownerColumn, const std::string& ownerValue,
                                          const std::string& table, const std::string& findField,
                                          const std::string& findOperator, const std::string& findValue,
                                          const std::string& sortField, const std::string& sortType);
    // Row count of the count statement; 0 for every failure.
    std::uint32_t CountMatchingRows(std::uint8_t numericOwner, const std::string* ownerColumn,
                                    const std::string& ownerValue, const std::string& table,
                                    const std::string& findField, const std::string& findType,
                                    const std::string& findOperator, const std::string& findValue);
    // Sends the page statement and fills `rows` through UpdateTableData. Always true; a
    // transport failure leaves `columns` and `rows` as passed.
    bool QueryPage(std::int32_t firstRow, std::uint16_t rowCount, ColumnMap* columns, PageRows* rows,
                   std::uint8_t numericOwner, const std::string* ownerColumn,
                   const std::string& ownerValue, const std::string& table,
                   const std::string& findField, const std::string& findOperator,
                   const std::string& findValue, const std::string& sortField,
                   const std::string& sortType);
    // Clears `rows` and fills it from a QUERY reply; adds unknown column names to
    // `columns`. Malformed replies end it quietly, keeping the rows read before. Each row
    // goes to the log joined with ";", the web-site password left out.
    static void UpdateTableData(const std::string& reply, ColumnMap* columns, PageRows* rows);

    // ---- CSV import statements ----

    // "CREATE TABLE `t` (CLSID varchar(64),`a` text , ...);" for the header pairs.
    static std::string BuildCreateTableStatement(const ColumnPairList& columns, const std::string& table);
    // The INSERT of one row. A missing field is written as an empty one; an empty field of
    // a described column that is neither text nor blob and accepts NULL (a date, a number)
    // as NULL. `descriptions` null: types from the pairs. `generatedClsid`
    // is used when no pair is named CLSID. `tableFromFile`: write the table name as a
    // quoted identifier (names taken from a file) or as it is (the program's own tables).
    // `typeLog`, when given, receives (column, type) for every typed column found in the
    // descriptions.
    static std::string BuildCsvInsertStatement(const ColumnDescriptionList* descriptions,
                                               const ColumnPairList& columns,
                                               const std::vector<std::string>& fields,
                                               const std::string& table, bool tableFromFile,
                                               const std::string& generatedClsid,
                                               std::vector<ColumnPair>* typeLog = nullptr);
    // Creates the table. False with the failure text in `error` (when given) when the send
    // failed with a non-empty reply text.
    bool CreateTable(const ColumnPairList& columns, std::string* error, const std::string& table);
    // Inserts one values line (split at `delimiter`) into `table`, a table named from a file.
    // Returns ExecuteInsert's flag; the failure text goes to `error` when given.
    bool AddNewCSVRecord(const ColumnDescriptionList* descriptions, const ColumnPairList& columns,
                         std::string* error, const std::string& valuesLine, const std::string& table,
                         const std::string& delimiter);
    // The same with the row's fields already split (a field may hold the delimiter).
    bool AddNewCSVRecord(const ColumnDescriptionList* descriptions, const ColumnPairList& columns,
                         std::string* error, const std::vector<std::string>& fields,
                         const std::string& table);

    // ---- Bulk upload of a CSV file into a new table ----

    // Starts the upload worker. False when an upload is still running (nothing changes) or
    // the thread could not be started; a finished earlier worker is joined first.
    // `intoExistingTable`: the rows are added to a table that is there already (no CREATE
    // TABLE; the header fields must name its columns).
    bool StartExport(const std::string& delimiter, const std::string& table, const std::string& filePath,
                     bool intoExistingTable = false);
    // False (out unchanged) while the export running flag is clear. Otherwise empties
    // `out`, moves the oldest status text into it when there is one, and returns true.
    bool NextExportStatus(std::string& out);
    // Moves the oldest status text into `out` whatever the flag says (for the texts left
    // after an upload ended, such as its error text). False (out unchanged) when none is left.
    bool TakeExportStatus(std::string& out);
    // Asks the upload to stop before its next row (clears the export running flag).
    void StopExport();
    // True from StartExport until the worker has ended (also while a stopped upload
    // finishes the row in flight). The GUI sends nothing through this object meanwhile.
    bool IsUploadRunning() const { return m_bUploadActive.load(); }
    // The export running flag (set by the worker at its start, cleared at its end or by
    // StopExport).
    bool IsExportRunning() const { return m_bExportRunning.load(); }
    // What the last upload did, once its worker has ended: rows of the file (empty lines
    // are none), rows written, whether it was stopped and where a failure ended it. False
    // (out unchanged) while it runs or before the first upload.
    bool UploadResult(CImportResult& out) const;
    // The encoding the next upload reads its file in (empty, at first: the one it is found
    // in; see CCsvReader::DecodeText).
    void SetUploadEncoding(const std::string& encoding) { m_strExportEncoding = encoding; }
    // The upload itself, run by the worker StartExport starts: reads the file, creates the
    // table (or, with `intoExistingTable`, adds to the one there), inserts every row,
    // queuing progress texts in `status`; `result` says what it did. It stops before a row
    // while the export running flag is clear (so, called outside the worker, before the
    // first). True when done, stopped, or the file had no rows; false with the error text
    // in `error` on the first failure (rows before it stay). An unreadable row (a quote
    // never closed) is a failure like a refused one.
    bool ExportDataBase(std::string& error, LockedQueue<std::string>& status, const std::string& filePath,
                        const std::string& table, const std::string& delimiter, bool intoExistingTable,
                        CImportResult& result);

protected:
    // Reads a reply as JSON into `tree`. False, for text that is no JSON, without throwing.
    static bool ParseJson(const std::string& text, boost::property_tree::ptree& tree);
    // Posts one command and returns the transport's verdict; serialised per object.
    bool SendCommand(const std::string& kind, const std::string& text, std::string& reply);
    // Posts a body made by BuildCommandBody, as SendCommand does.
    bool PostBody(const std::string& body, std::string& reply);
    // Inserts one row; `tableFromFile` as for BuildCsvInsertStatement.
    bool InsertCsvRow(const ColumnDescriptionList* descriptions, const ColumnPairList& columns,
                      std::string* error, const std::vector<std::string>& fields,
                      const std::string& table, bool tableFromFile);

    // The columns of this object's table (filled by the derived constructors).
    ColumnDescriptionList m_columnDescriptions;
    bool m_bHaveColumnDescriptions = false;

    class CExportServiceThreadAdapter {
    public:
        explicit CExportServiceThreadAdapter(CMySQLUtil* owner) : m_pOwner(owner) {}
        virtual ~CExportServiceThreadAdapter() = default;
        void operator()() const { m_pOwner->ExportServiceThread(); }

    private:
        CMySQLUtil* m_pOwner;
    };

private:
    void ExportServiceThread();

    std::mutex m_sendMutex;  // one exchange per object at a time
    std::string m_strExportFile;
    std::string m_strExportTable;
    std::string m_strExportDelimiter;
    bool m_bExportIntoExisting = false;
    std::string m_strExportEncoding;
    mutable std::mutex m_resultMutex;  // guards the two members below
    CImportResult m_uploadResult;
    bool m_bHaveUploadResult = false;
    std::atomic<bool> m_bExportRunning{false};
    std::atomic<bool> m_bStopRequested{false};
    std::atomic<bool> m_bUploadActive{false};
    LockedQueue<std::string> m_exportStatus;
    std::thread m_exportThread;
};
