// The main window of the address book: the search box and the record list (upper left), the
// photo box (upper right), the record form, the find/sort/page controls and the row of
// command buttons along the bottom. Every record operation goes through the window's own
// record layer (CAutoCode_User), created by the constructor. The window opens at 870 x 650,
// its smallest size, and grows: the list and the form take the room (CMainWindowLayout).
// Its texts come from the language file of the chosen language (CMainWindowTexts).
// The list shows the user's contacts sorted by last name, then first name, until the user
// sorts otherwise; the search box filters them as the user types (after a short pause), and
// "Records 11-20 of 137" says which of how many the page shows.
// Modes: 0 browsing, 1 adding, 2 editing; Done and Cancel are shown only while adding or
// editing, Add New, Edit, Delete, Export and Import only while browsing. Add New, Edit and
// Delete appear only once the table was loaded; Export and Import are there from the start
// and do nothing without a record layer.
// The form always shows the current record (the one Edit, Done and Delete act on), a draft
// of it, or nothing; the list highlights the current record's row when it is on the page.
// Which page and which record: CRecordNavigation; showing, adding, editing, saving and
// deleting records: CRecordEditor.
// Undo (Ctrl+Z, or its button) takes back deletes, saves and merges of the session, one
// after the other (CUndoHistory).
// Keys (CMainWindowKeys): Ctrl+N Add New, Ctrl+E Edit, Ctrl+S or Ctrl+Enter Done, Escape
// while adding or editing cancels (asking first when something was typed or a photo given)
// instead of reaching the exit question, Delete on the list asks to delete; Enter in the
// find value runs Find. While browsing the form is read-only: typing there is answered with
// a hint in the status line. Add New puts the cursor in First name, Edit in the first field
// that can be changed.
// The status line shows what the last action did; the next action clears it.
// Questions whose "Yes" deletes or loses something default to "No" and name what they act
// on ("Delete the contact Hans Müller?").
// A click on a list row while adding or editing leaves the draft the same way, then shows
// the record clicked.
// Exit, and every other way of closing while the window lives (the title bar, Escape while
// browsing: the exit confirmation, through an exit guard the window registers), first asks
// whether to stop a running import and stops it after the row in flight, or stays.
// Threads: GUI thread only; record-layer calls block the window until they return.
// Ownership: the window owns its widgets (as children), the record layer, the button
// pictures, the displayed photo (through the photo box), the photo commands and the CSV
// commands.
#pragma once
#include <FL/Fl_Window.H>

#include "../exchange/CExchangeTexts.h"
#include "../form/CFltfDBUtil.h"
#include "../records/AddressRecord.h"
#include "../records/CAutoCode_User.h"
#include "CListPane.h"
#include "CMainWindowKeys.h"
#include "CMainWindowTexts.h"
#include "CRecordEditor.h"
#include "CRecordNavigation.h"
#include "CUndoHistory.h"
#include "CWindowPlacement.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CCsvCommands;
struct CExchangeContext;
class CDoublesCommand;
class CDoublesDialog;
class CExitGuard;
class CKeyFilter;
class CPhotoBox;
class CPhotoCommands;
class CRecordEditorView;
class CSearchBox;
class Fl_Box;
class CWidgetScroll;
class Cquorvendal_addressbookTabView;
class Fl_Button;
class Fl_Choice;
class Fl_Image;
class Fl_Input;

class Cquorvendal_addressbook_GUI : public Fl_Window, public CFltfDBUtil {
public:
    enum : std::uint8_t {
        kBrowsing = CRecordEditor::kBrowsing,
        kAdding = CRecordEditor::kAdding,
        kEditing = CRecordEditor::kEditing
    };
    static constexpr int kWidth = 870;
    static constexpr int kHeight = 650;
    static constexpr unsigned kBackgroundColour = 55;
    static constexpr const char* kTableName = "quorvendal_addressbook";
    // Texts of the commands, byte for byte.
    static const char* const kDefaultDeleteQuestion;  // "Do you really want to delete?"
    // Said when the record chosen cannot be read; the reason follows.
    static const char* const kReadFailure;            // "The record could not be read from the server: "
    // Said when a delete fails; the reason follows.
    static const char* const kDeleteFailure;          // "The record could not be deleted: "
    static const char* const kNoRecordShown;          // Done while editing without a record

    // Builds every widget, opens the record layer, loads the table and the first page and
    // shows the window. Without a usable record layer (the server could not describe the
    // table) the window shows no records and offers Database Open to try again.
    Cquorvendal_addressbook_GUI(const std::string& title, std::uint64_t userId);
    ~Cquorvendal_addressbook_GUI() override;
    Cquorvendal_addressbook_GUI(const Cquorvendal_addressbook_GUI&) = delete;
    Cquorvendal_addressbook_GUI& operator=(const Cquorvendal_addressbook_GUI&) = delete;

    // ---- Find, sort and navigation ----
    // Refreshes the count of the user's records the list shows (those of the search and of the
    // find in force) and the range. A count that fails keeps the count before. Nothing
    // without a record layer.
    void Recount();
    // Fetches the current page and the count into the record list (an empty page when the
    // fetch fails, which the status line says).
    void Query();
    // The search box's text, once the typing paused: the first page of the matching records.
    void OnSearch(const std::string& text);
    void OnFind();
    void OnSort();
    void OnFirst();
    void OnPrev();
    void OnNext();
    void OnLast();
    // The Records choice: as many records as the list shows, a page size
    // (CRecordNavigation::PageSizes) or all records, then page 0.
    void OnPageSize();

    // ---- Records (CRecordEditor: Show, OnRowClick, OnAddNew, ... say what each does) ----
    void ShowRecord(const std::string& key);
    // Begins with an empty status line.
    void OnRowClick(const std::string& key);
    void OnAddNew();
    void OnEdit();
    // True when the record was saved.
    bool OnDone();
    void OnCancel();
    void OnDelete();
    void OnExit();
    void OnUndo();
    const CUndoHistory& UndoHistory() const { return m_undo; }
    // Find doubles (while browsing): the pairs of the user's records that may be the same
    // person, in a dialog whose Merge keeps the contact chosen, merges the other into it and
    // deletes it (after asking, "No" the default; Undo takes it back). Returns when the
    // dialog is closed.
    void OnFindDoubles();
    // The dialog while it is open (null otherwise), for tests.
    CDoublesDialog* DoublesDialog() const;
    // Escape while adding or editing (CRecordEditor::OnEscape).
    void OnEscapeWhileEditing();
    // Escape while adding or editing is taken here, before the window's callback (the exit
    // confirmation) sees it.
    int handle(int event) override;
    // A key press meant for the window, before its widgets see it: true when it ran a
    // window command (CMainWindowKeys).
    bool OnKey(int event);
    // Places the widgets for the window's size; the place and size are kept for the next
    // session (CWindowPlacement) once the user stops moving or sizing the window.
    void resize(int x, int y, int w, int h) override;
    // Creates the record layer and loads the table, only when there is none.
    void OnDatabaseOpen();
    void OnExport();
    void OnImport();

    // ---- Photo ----
    // A new photo: shows JPEG bytes (scaled to fit the box when larger) and makes them, or
    // the re-encoded scaled copy, the pending photo. False, nothing changed, for bytes that
    // are no JPEG.
    bool ShowPhotoFromBytes(const std::string& bytes);
    void ClearPhoto();
    // Shows a JPEG file scaled to fit the box; the pending photo is not touched.
    bool ShowPictureFile(const std::string& path);
    // Upload Image and Copy Image From Clipboard (CPhotoCommands); a photo taken in counts as
    // given for the edit in progress.
    void OnUploadImage();
    void OnCopyImageFromClipboard();

    // The language file of a language code: <app>//quorvendal_addressbook//<code>//quorvendal_addressbook.ini
    static std::string LanguageFileOf(const std::string& code);

    // ---- State, for the CSV commands and for tests ----
    CAutoCode_User* RecordLayer() const { return m_pRecordLayer.get(); }
    std::uint64_t UserId() const { return m_nUserId; }
    const std::string& LanguageCode() const { return m_strLanguageCode; }
    const std::string& LanguageFile() const { return m_strLanguageFile; }
    const CMainWindowTexts& Texts() const { return m_texts; }
    // What the status line shows: the result of the last action (empty once the next began).
    std::string StatusText() const;
    const CRecordNavigation& Navigation() const { return m_pPane->Navigation(); }
    std::uint16_t PageSize() const { return Navigation().PageSize(); }
    std::uint32_t PageOffset() const { return Navigation().Offset(); }
    std::uint32_t RecordCount() const { return Navigation().Count(); }
    std::uint8_t Mode() const;
    const std::string& CurrentKey() const { return Navigation().CurrentKey(); }
    const std::string& FindField() const { return Navigation().FindField(); }
    const std::string& FindOperator() const { return Navigation().FindOperator(); }
    const std::string& FindValue() const { return Navigation().FindValue(); }
    const std::string& FindType() const { return Navigation().FindType(); }
    const std::string& SortField() const { return Navigation().SortField(); }
    const std::string& SortType() const { return Navigation().SortType(); }
    // The record the form was last filled from (empty when no record is current).
    const AddressRecord& ShownRecord() const;
    const std::map<std::uint16_t, std::string>& Captions() const { return m_pPane->Captions(); }
    const std::map<std::uint16_t, std::string>& ColumnNames() const { return m_pPane->Columns(); }
    const PageRows& PageRowsShown() const { return m_pPane->Rows(); }
    bool HasPendingPhoto() const;
    const std::string& PendingPhoto() const;
    bool IsImportRunning() const;

    Cquorvendal_addressbookTabView* RecordList() const { return m_pList; }
    CWidgetScroll* RecordForm() const { return m_pForm; }
    CPhotoBox* PhotoBox() const { return m_pPhotoBox; }
    CPhotoCommands& PhotoCommands() const { return *m_pPhotoCommands; }
    Fl_Button* ExitButton() const { return m_pExit; }
    Fl_Button* AddNewButton() const { return m_pAddNew; }
    Fl_Button* EditButton() const { return m_pEdit; }
    Fl_Button* DoneButton() const { return m_pDone; }
    Fl_Button* CancelButton() const { return m_pCancel; }
    Fl_Button* DeleteButton() const { return m_pDelete; }
    Fl_Button* ExportButton() const { return m_pExport; }
    Fl_Button* ImportButton() const { return m_pImport; }
    Fl_Button* DatabaseOpenButton() const { return m_pDatabaseOpen; }
    Fl_Button* UndoButton() const { return m_pUndo; }
    Fl_Button* DoublesButton() const { return m_pDoubles; }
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
    CSearchBox* SearchBox() const { return m_pSearch; }
    Fl_Box* RangeBox() const { return m_pRange; }
    // What the Records choice's entries stand for, in order (0: all records, 0xFFFF: as many
    // as the list shows).
    const std::vector<std::uint16_t>& PageSizes() const { return m_pPane->PageSizes(); }
    Fl_Image* ImportPicture() const { return m_pImportPicture; }
    Fl_Image* CancelPicture() const { return m_pCancelPicture; }

private:
    // What the CSV commands need of this window, as it stands now.
    CExchangeContext CsvContext() const;
    void ResolveLanguage();
    const std::string& Text(CMainWindowTexts::EText text) const { return m_texts.Get(text); }
    // The status line: cleared when an action begins, set to what it did.
    void ClearStatus();
    void SetStatus(const std::string& text);
    // The image-button procedure: a button of its picture's size (none and 0 x 0 when the
    // picture does not load), with the tooltip of `key` and the command `callback`.
    Fl_Button* MakeImageButton(const char* picture, CMainWindowTexts::EText tooltip, Fl_Callback* callback);
    Fl_Choice* MakeChoice(CMainWindowTexts::EText label);
    // Places every widget for the window's size, with the room their texts need.
    void ApplyLayout();
    // Ctrl+F: the cursor in the search box, its text selected.
    void FocusSearch();
    // Undo can be pressed while there is something to undo.
    void UpdateUndoButton();


    // Opens the record layer; false (and none kept) when it cannot describe the table.
    bool OpenRecordLayer();
    void LoadTable();
    void ShowBrowsingButtons();
    void ShowEditingButtons();
    std::string UserIdText() const;

    // The button and choice callbacks: one trampoline per command (Done has its own, for it
    // answers whether the record was saved). Each action begins with an empty status line.
    template <void (Cquorvendal_addressbook_GUI::*Command)()>
    static void CommandCb(Fl_Widget*, void* self)
    {
        auto* window = static_cast<Cquorvendal_addressbook_GUI*>(self);
        window->ClearStatus();
        (window->*Command)();
    }
    static void DoneCb(Fl_Widget*, void* self);
    // Done as a key command.
    void DoneCommand();

    std::uint64_t m_nUserId = 0;
    std::string m_strLanguageCode;
    std::string m_strLanguageFile;
    CMainWindowTexts m_texts;
    // The Import and Export commands' texts, in the same language.
    CExchangeTexts m_exchangeTexts;
    unsigned m_nBackgroundColour = kBackgroundColour;
    std::uint8_t m_nOwnerFilter = 1;
    std::string m_strOwnerColumn = "user_id";
    // What the list shows: page, criterion, order, search and current record.
    std::unique_ptr<CListPane> m_pPane;
    CRecordNavigation& Nav() { return m_pPane->Navigation(); }
    const CRecordNavigation& Nav() const { return m_pPane->Navigation(); }
    // What this session can take back.
    CUndoHistory m_undo;
    // Where the window opens and the keeping of where the user leaves it.
    std::unique_ptr<CWindowPlacement> m_pPlacement;
    // Which record is current, the draft, and the commands on them.
    std::unique_ptr<CRecordEditorView> m_pEditorView;
    std::unique_ptr<CRecordEditor> m_pEditor;
    ColumnDescriptionList m_vColumns;
    std::unique_ptr<CAutoCode_User> m_pRecordLayer;
    std::unique_ptr<CCsvCommands> m_pCsv;
    // While the window lives, closing the program stops a running import first.
    std::unique_ptr<CExitGuard> m_pExitGuard;
    // The window's own keys, wherever the focus is.
    std::unique_ptr<CKeyFilter> m_pKeyFilter;
    // Pictures given to buttons; buttons do not own their images.
    std::vector<std::unique_ptr<Fl_Image>> m_vPictures;
    Fl_Image* m_pImportPicture = nullptr;
    Fl_Image* m_pCancelPicture = nullptr;
    // Upload Image and Copy Image From Clipboard, into the photo box.
    std::unique_ptr<CPhotoCommands> m_pPhotoCommands;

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
    Fl_Button* m_pUndo = nullptr;
    Fl_Button* m_pDoubles = nullptr;
    std::unique_ptr<CDoublesCommand> m_pDoublesCommand;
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
    CSearchBox* m_pSearch = nullptr;
    Fl_Box* m_pRange = nullptr;
};
