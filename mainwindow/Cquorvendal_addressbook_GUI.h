// The main window of the address book: the record list (upper left), the photo box (upper
// right), the record form, the find/sort/page controls and the row of command buttons
// along the bottom. Every record operation goes through the window's own record layer
// (CAutoCode_User), created by the constructor. The window is a fixed 870 x 650 window;
// its texts come from the language file of the chosen language.
// Modes: 0 browsing, 1 adding, 2 editing; Done and Cancel are shown only while adding or
// editing, Add New, Edit, Delete, Export and Import only while browsing. Add New, Edit and
// Delete appear only once the table was loaded; Export and Import are there from the start
// and do nothing without a record layer.
// Threads: GUI thread only; record-layer calls block the window until they return.
// Ownership: the window owns its widgets (as children), the record layer, the button
// pictures, the displayed photo (through the photo box) and the CSV commands.
#pragma once
#include <FL/Fl_Window.H>

#include "../form/CFltfDBUtil.h"
#include "../records/AddressRecord.h"
#include "../records/CAutoCode_User.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CCsvCommands;
struct CCsvCommandContext;
class CPhotoBox;
class CWidgetScroll;
class Cquorvendal_addressbookTabView;
class Fl_Button;
class Fl_Choice;
class Fl_Image;
class Fl_Input;

class Cquorvendal_addressbook_GUI : public Fl_Window, public CFltfDBUtil {
public:
    enum : std::uint8_t { kBrowsing = 0, kAdding = 1, kEditing = 2 };
    static constexpr int kWidth = 870;
    static constexpr int kHeight = 650;
    static constexpr unsigned kBackgroundColour = 55;
    static constexpr const char* kTableName = "quorvendal_addressbook";
    // Texts of the commands, byte for byte.
    static const char* const kDefaultDeleteQuestion;  // "Do you really want to delete?"
    static const char* const kNoImageLine;            // "[!] CF_DIB is not an avialable format\n"
    static const char* const kImageLine;              // "[*] BITMAPINFO format is available\n"
    static const char* const kPhotoFilter;            // "JPEG Files (*.jpg)\tAll Files (*)"

    // Builds every widget, opens the record layer, loads the table and the first page and
    // shows the window. Without a usable record layer (the server could not describe the
    // table) the window shows no records and offers Database Open to try again.
    Cquorvendal_addressbook_GUI(const std::string& title, std::uint64_t userId);
    ~Cquorvendal_addressbook_GUI() override;
    Cquorvendal_addressbook_GUI(const Cquorvendal_addressbook_GUI&) = delete;
    Cquorvendal_addressbook_GUI& operator=(const Cquorvendal_addressbook_GUI&) = delete;

    // ---- Find, sort and navigation ----
    // Refreshes the record count of the user's records and, when it grew past the entries,
    // the Records choice. Nothing without a record layer.
    void Recount();
    // Fetches the current page into the record list (an empty page when the fetch fails).
    void Query();
    void OnFind();
    void OnSort();
    void OnFirst();
    void OnPrev();
    void OnNext();
    void OnLast();
    // The Records choice: "All" (page size 0) or "Items NNN" (page size NNN), then page 0.
    void OnPageSize();

    // ---- Records ----
    // Fetches the record with CLSID `key` and shows it in the form and the photo box.
    // A failed fetch empties the current key and leaves the form as it was.
    void ShowRecord(const std::string& key);
    void OnAddNew();
    void OnEdit();
    // Validates every form row and inserts (adding) or updates (editing) the record; back to
    // browsing on success. A failing row or a failed save shows its message and keeps the
    // mode. Returns true when the record was saved.
    bool OnDone();
    void OnCancel();
    void OnDelete();
    void OnExit();
    // Creates the record layer and loads the table, only when there is none.
    void OnDatabaseOpen();
    void OnExport();
    void OnImport();

    // ---- Photo ----
    // Shows JPEG bytes (stretched to the box when larger) and makes them, or the re-encoded
    // stretched copy, the pending photo. False, nothing changed, for bytes that are no JPEG.
    bool ShowPhotoFromBytes(const std::string& bytes);
    void ClearPhoto();
    // Shows a JPEG file stretched to the box; the pending photo is not touched.
    bool ShowPictureFile(const std::string& path);
    // Picks a JPEG file with the file chooser and shows it as the new photo.
    void OnUploadImage();
    // Takes the picture on the system clipboard as the new photo: a bitmap through
    // TakeClipboardBitmap, pixels through TakeClipboardPicture. The clipboard answers from
    // the event loop, so the photo may change after this returns.
    void OnCopyImageFromClipboard();
    // A clipboard picture as the new photo (encoded as JPEG, then shown). False when it
    // holds no usable pixels.
    bool TakeClipboardPicture(int width, int height, int depth, const std::vector<unsigned char>& pixels);
    // A clipboard bitmap (its 40-byte header, then the pixel rows) as the new photo, through
    // the bitmap-to-JPEG conversion. A compressed bitmap writes
    // "[!] Bitmap compression is different from BI_RGB\n" to standard output. False, nothing
    // changed, when it gives no picture.
    bool TakeClipboardBitmap(const std::string& dib);

    // "%s/untitled.txt" with HOME, else HOME_PATH, else ".".
    static std::string PresetPhotoFile();
    // The language file of a language code: <app>//quorvendal_addressbook//<code>//quorvendal_addressbook.ini
    static std::string LanguageFileOf(const std::string& code);

    // ---- State, for the CSV commands and for tests ----
    CAutoCode_User* RecordLayer() const { return m_pRecordLayer.get(); }
    std::uint64_t UserId() const { return m_nUserId; }
    const std::string& LanguageCode() const { return m_strLanguageCode; }
    const std::string& LanguageFile() const { return m_strLanguageFile; }
    std::uint16_t PageSize() const { return m_nPageSize; }
    std::uint32_t PageOffset() const { return m_nPageOffset; }
    std::uint32_t RecordCount() const { return m_nRecordCount; }
    std::uint8_t Mode() const { return m_nMode; }
    const std::string& CurrentKey() const { return m_strCurrentKey; }
    const std::string& FindField() const { return m_strFindField; }
    const std::string& FindOperator() const { return m_strFindOperator; }
    const std::string& FindValue() const { return m_strFindValue; }
    const std::string& FindType() const { return m_strFindType; }
    const std::string& SortField() const { return m_strSortField; }
    const std::string& SortType() const { return m_strSortType; }
    const std::map<std::uint16_t, std::string>& Captions() const { return m_mapCaptions; }
    const std::map<std::uint16_t, std::string>& ColumnNames() const { return m_mapColumns; }
    const PageRows& PageRowsShown() const { return m_mapPageRows; }
    bool HasPendingPhoto() const;
    const std::string& PendingPhoto() const;
    bool IsImportRunning() const;

    Cquorvendal_addressbookTabView* RecordList() const { return m_pList; }
    CWidgetScroll* RecordForm() const { return m_pForm; }
    CPhotoBox* PhotoBox() const { return m_pPhotoBox; }
    Fl_Button* ExitButton() const { return m_pExit; }
    Fl_Button* AddNewButton() const { return m_pAddNew; }
    Fl_Button* EditButton() const { return m_pEdit; }
    Fl_Button* DoneButton() const { return m_pDone; }
    Fl_Button* CancelButton() const { return m_pCancel; }
    Fl_Button* DeleteButton() const { return m_pDelete; }
    Fl_Button* ExportButton() const { return m_pExport; }
    Fl_Button* ImportButton() const { return m_pImport; }
    Fl_Button* DatabaseOpenButton() const { return m_pDatabaseOpen; }
    Fl_Choice* FindFieldChoice() const { return m_pFindField; }
    Fl_Choice* ComparisonChoice() const { return m_pComparison; }
    Fl_Input* CompareValueInput() const { return m_pCompareValue; }
    Fl_Choice* SortFieldChoice() const { return m_pSortField; }
    Fl_Choice* SortTypeChoice() const { return m_pSortType; }
    Fl_Button* SortButton() const { return m_pSort; }
    Fl_Button* FindButton() const { return m_pFind; }
    Fl_Choice* RecordsChoice() const { return m_pRecords; }
    Fl_Button* FirstButton() const { return m_pFirst; }
    Fl_Button* PrevButton() const { return m_pPrev; }
    Fl_Button* NextButton() const { return m_pNext; }
    Fl_Button* LastButton() const { return m_pLast; }
    Fl_Button* UploadImageButton() const { return m_pUploadImage; }
    Fl_Button* ClipboardButton() const { return m_pClipboard; }
    Fl_Input* StatusField() const { return m_pStatus; }
    Fl_Image* ImportPicture() const { return m_pImportPicture; }
    Fl_Image* CancelPicture() const { return m_pCancelPicture; }

private:
    // What the CSV commands need of this window, as it stands now.
    CCsvCommandContext CsvContext() const;
    void ResolveLanguage();
    std::string Label(const char* key, const char* defaultText) const;
    // The image-button procedure: a button of its picture's size (none and 0 x 0 when the
    // picture does not load), with the tooltip of `key` and the command `callback`.
    Fl_Button* MakeImageButton(int x, int y, const char* picture, const char* key,
                               const char* defaultText, Fl_Callback* callback);
    Fl_Choice* MakeChoice(int x, int y, int w, int h, const char* key, const char* defaultText);
    // Opens the record layer; false (and none kept) when it cannot describe the table.
    bool OpenRecordLayer();
    void LoadTable();
    void ShowBrowsingButtons();
    void ShowEditingButtons();
    // Clears the find criterion when the Field choice was turned back to "None", then
    // recounts the user's own records.
    void ResetFindCriterion();
    // The records of the user (all records without an owner column), no criterion.
    std::uint32_t CountWithoutCriterion();
    std::uint32_t CountUserRecords();
    // The SQL type of a form row's column, from the column descriptions ("" when unknown).
    std::string ColumnTypeOf(const std::string& column) const;
    std::string UserIdText() const;
    // Copies a form row value into the record buffer by column name.
    void CopyRowToRecord(const std::string& column, const std::string& value);
    // The record's value for a form row; false for columns the copy does not know.
    bool RecordValueOf(const AddressRecord& record, const std::string& column, std::string& value) const;

    static void ExitCb(Fl_Widget*, void* self);
    static void AddNewCb(Fl_Widget*, void* self);
    static void EditCb(Fl_Widget*, void* self);
    static void DoneCb(Fl_Widget*, void* self);
    static void CancelCb(Fl_Widget*, void* self);
    static void DeleteCb(Fl_Widget*, void* self);
    static void ExportCb(Fl_Widget*, void* self);
    static void ImportCb(Fl_Widget*, void* self);
    static void DatabaseOpenCb(Fl_Widget*, void* self);
    static void SortCb(Fl_Widget*, void* self);
    static void FindCb(Fl_Widget*, void* self);
    static void PageSizeCb(Fl_Widget*, void* self);
    static void FirstCb(Fl_Widget*, void* self);
    static void PrevCb(Fl_Widget*, void* self);
    static void NextCb(Fl_Widget*, void* self);
    static void LastCb(Fl_Widget*, void* self);
    static void UploadImageCb(Fl_Widget*, void* self);
    static void ClipboardCb(Fl_Widget*, void* self);

    std::uint64_t m_nUserId = 0;
    std::string m_strLanguageCode;
    std::string m_strLanguageFile;
    unsigned m_nBackgroundColour = kBackgroundColour;
    std::uint16_t m_nPageSize = 0;
    std::uint32_t m_nPageOffset = 0;
    std::uint32_t m_nRecordCount = 0;
    std::string m_strCountColumn = "user_id";
    std::uint8_t m_nOwnerFilter = 1;
    std::string m_strOwnerColumn = "user_id";
    std::uint8_t m_nMode = kBrowsing;
    std::string m_strCurrentKey;
    std::string m_strFindField = "None";
    std::string m_strFindOperator;
    std::string m_strFindValue;
    std::string m_strFindType;
    std::string m_strSortField;
    std::string m_strSortType;
    std::map<std::uint16_t, std::string> m_mapCaptions;
    std::map<std::uint16_t, std::string> m_mapColumns;
    PageRows m_mapPageRows;
    ColumnDescriptionList m_vColumns;
    AddressRecord m_record;
    // The record as last fetched for the form: an edit starts from it, so columns without
    // a form row keep their stored values.
    AddressRecord m_shownRecord;
    std::unique_ptr<CAutoCode_User> m_pRecordLayer;
    std::unique_ptr<CCsvCommands> m_pCsv;
    // Pictures given to buttons; buttons do not own their images.
    std::vector<std::unique_ptr<Fl_Image>> m_vPictures;
    Fl_Image* m_pImportPicture = nullptr;
    Fl_Image* m_pCancelPicture = nullptr;
    // Expires with the window, so a clipboard answer that arrives later finds no window.
    std::shared_ptr<char> m_pAlive;

    Cquorvendal_addressbookTabView* m_pList = nullptr;
    CWidgetScroll* m_pForm = nullptr;
    CPhotoBox* m_pPhotoBox = nullptr;
    Fl_Button* m_pExit = nullptr;
    Fl_Button* m_pAddNew = nullptr;
    Fl_Button* m_pEdit = nullptr;
    Fl_Button* m_pDone = nullptr;
    Fl_Button* m_pCancel = nullptr;
    Fl_Button* m_pDelete = nullptr;
    Fl_Button* m_pExport = nullptr;
    Fl_Button* m_pImport = nullptr;
    Fl_Button* m_pDatabaseOpen = nullptr;
    Fl_Choice* m_pFindField = nullptr;
    Fl_Choice* m_pComparison = nullptr;
    Fl_Input* m_pCompareValue = nullptr;
    Fl_Choice* m_pSortField = nullptr;
    Fl_Choice* m_pSortType = nullptr;
    Fl_Button* m_pSort = nullptr;
    Fl_Button* m_pFind = nullptr;
    Fl_Choice* m_pRecords = nullptr;
    Fl_Button* m_pFirst = nullptr;
    Fl_Button* m_pPrev = nullptr;
    Fl_Button* m_pNext = nullptr;
    Fl_Button* m_pLast = nullptr;
    Fl_Button* m_pUploadImage = nullptr;
    Fl_Button* m_pClipboard = nullptr;
    Fl_Input* m_pStatus = nullptr;
};
