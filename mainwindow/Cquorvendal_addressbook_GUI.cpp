/*
 * Runs the address book's main window: it builds the widgets, opens the connection to the records
 * and passes the user's commands on. Buttons and choices arrive through CommandCb or DoneCb, key
 * presses through OnKey, and both end in the same On... methods, which hand list work to m_pPane,
 * record work to m_pEditor and files and pictures to their command objects. These helpers share
 * the window's texts, the undo history and one record layer, which OpenRecordLayer installs before
 * LoadTable builds the form. Results come back through hooks that set the status line, switch the
 * buttons or query the list again.
 */
#include "Cquorvendal_addressbook_GUI.h"

#include "CDoublesCommand.h"
#include "CFormRowCopy.h"
#include "CMainWindowLayout.h"
#include "CPhotoBox.h"
#include "CPhotoCommands.h"
#include "CRecordEditor.h"
#include "CRecordEditorView.h"
#include "CSearchBox.h"
#include "CWindowPlacement.h"

#include "../exchange/CCsvCommands.h"
#include "../form/CMenuText.h"
#include "../form/CWidgetScroll.h"
#include "../form/ScrollItem.h"
#include "../form/Cquorvendal_addressbookTabView.h"
#include "../foundation/CAppFolder.h"
#include "../foundation/CConfigStore.h"
#include "../foundation/CLabelText.h"
#include "../foundation/CLanguageFile.h"
#include "../platform/gui/CExitGuard.h"
#include "../platform/gui/CExitConfirmation.h"
#include "../platform/gui/CGuiServices.h"
#include "../platform/gui/CKeyFilter.h"
#include "../platform/gui/CModalDialogs.h"
#include "../platform/gui/CScriptFonts.h"
#include "../platform/gui/CTextWidth.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_JPEG_Image.H>
#include <FL/Fl_Output.H>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>

const char* const Cquorvendal_addressbook_GUI::kDefaultDeleteQuestion = "Do you really want to delete?";
// Ends in a colon and a space because the reason is appended directly behind it.
const char* const Cquorvendal_addressbook_GUI::kReadFailure = "The record could not be read from the server: ";
const char* const Cquorvendal_addressbook_GUI::kDeleteFailure = "The record could not be deleted: ";
const char* const Cquorvendal_addressbook_GUI::kNoRecordShown =
    "No record is shown: choose the record to edit in the list.";

namespace {

using Self = Cquorvendal_addressbook_GUI;
using T = CMainWindowTexts;

// RowCount is read from this section and, when missing, written back to it, so both calls must use
// the same name.
const char kGuiSection[] = "GUI_TEXT";
// RowCount's value for a page as long as the list (the default).
const char kFitRowCount[] = "Fit";

// Used to compare RowCount without regard to case: "FIT", "fit" and "Fit" all become "fit". The
// text is taken by value, so the caller's string keeps its spelling.
std::string Lower(std::string text)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a byte of a non-ASCII letter can be where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The comparison entries, in words (their operators: CRecordNavigation::OperatorOfComparison).
const CMainWindowTexts::EText kComparisonItems[] = {
    CMainWindowTexts::kCompareSelect,  CMainWindowTexts::kCompareEquals,  CMainWindowTexts::kCompareNotEquals,
    CMainWindowTexts::kCompareGreater, CMainWindowTexts::kCompareLess,    CMainWindowTexts::kCompareAtMost,
    CMainWindowTexts::kCompareAtLeast, CMainWindowTexts::kCompareContains, CMainWindowTexts::kCompareStartsWith};

// The record's password column (shown masked) and its name as a form row.
const char kPasswordColumn[] = "comp_web_LogPwd";

}  // namespace

// The order matters. The language comes first, since every label and tooltip needs m_texts; then
// the pane, the widgets, and the editor that works on them; then layout, placement and show();
// last the record layer and the table. Several lambdas name members that are created further down.
// That works because they capture this and read the member when they run, so none of them may be
// called before its member exists.
Cquorvendal_addressbook_GUI::Cquorvendal_addressbook_GUI(const std::string& title, std::uint64_t userId)
    : Fl_Window(kWidth, kHeight), m_pCsv(new CCsvCommands())
{
    // copy_label keeps the window's own copy, whereas label() would store only the pointer into
    // the caller's string.
    copy_label(title.c_str());
    box(FL_FLAT_BOX);
    color(static_cast<Fl_Color>(kBackgroundColour));
    selection_color(FL_BACKGROUND_COLOR);
    labeltype(FL_NO_LABEL);
    labelfont(0);
    labelsize(14);
    labelcolor(FL_FOREGROUND_COLOR);
    align(Fl_Align(FL_ALIGN_TOP));
    when(FL_WHEN_RELEASE);
    m_nBackgroundColour = kBackgroundColour;

    m_nUserId = userId;
    // The title bar and Escape reach the exit confirmation, which runs this first.
    m_pExitGuard.reset(new CExitGuard([this] {
        // The place is kept before the import is asked about, so it is stored even when the answer
        // leaves the window open. The guard's result is that of StopImportForExit, where false
        // means stay, as in OnExit.
        m_pPlacement->Keep();
        return m_pCsv->StopImportForExit(m_exchangeTexts);
    }));
    // Names in Chinese, Japanese or Korean are drawn with a face that has their letters.
    CScriptFonts::UseFamilyCoveringCjk();
    // Must come before the two text objects, which are built from m_strLanguageFile.
    ResolveLanguage();
    m_texts = CMainWindowTexts(m_strLanguageFile);
    m_exchangeTexts = CExchangeTexts(m_strLanguageFile);
    // The message boxes and the exit question speak the window's language.
    CGuiServices::Dialogs().SetButtonTexts(Text(T::kButtonYes), Text(T::kButtonNo), Text(T::kButtonClose));
    CExitConfirmation::SetQuestion(Text(T::kCloseQuestion));
    SetValidationTexts(Text(T::kRequiredValue), Text(T::kTooLong), Text(T::kRequiredDate));

    // The page size comes from RowCount: a number, or "Fit" (as many rows as the list shows,
    // also when the window grows), which it is by default.
    std::string rowCount = ReadIniValue(m_strLanguageFile, kGuiSection, "RowCount");
    if (IsIniMissing(rowCount)) {
        // A missing entry is written back as "Fit", so the next start finds it in the language
        // file.
        WriteIniValue(m_strLanguageFile, kGuiSection, "RowCount", kFitRowCount);
        rowCount = kFitRowCount;
    }
    rowCount = DecodeLabelText(rowCount);
    CWindowPlacement::CPageSize pageSize;
    // "Fit" gives fit = true and size 0; "25" gives fit = false and size 25. A text that doesn't
    // begin with a number also gives size 0, but with fit = false.
    pageSize.fit = Lower(rowCount) == Lower(kFitRowCount);
    pageSize.size = static_cast<std::uint16_t>(pageSize.fit ? 0 : std::atol(rowCount.c_str()));
    // The user's own choice of an earlier session, when there is one.
    CWindowPlacement::ReadPageSize(CConfigStore::AppConfigPath(), pageSize);
    // Created before the widgets it controls, which it receives later through SetWidgets; until
    // then it must not be asked to show anything.
    m_pPane.reset(new CListPane(m_texts, UserIdText(), pageSize.fit, pageSize.size));
    m_pPane->SetStatus([this](const std::string& text) { SetStatus(text); });

    // Built in reading order, which is also the order Tab goes through them; ApplyLayout
    // places them.
    m_pSearch = new CSearchBox(0, 0, 10, 10);
    m_pSearch->copy_label(Text(T::kSearchLabel).c_str());
    m_pSearch->copy_tooltip(Text(T::kSearchTip).c_str());
    m_pSearch->SetSearch([this](const std::string& text) { OnSearch(text); });

    m_pList = new Cquorvendal_addressbookTabView(kTableName, m_strLanguageCode);
    m_pList->col_header(1);
    m_pList->col_resize(1);
    m_pList->color(static_cast<Fl_Color>(m_nBackgroundColour));
    m_pList->selection_color(static_cast<Fl_Color>(95));
    m_pList->when(FL_WHEN_RELEASE);
    m_pList->SetRowClickCallback([this](const std::string& clsid) { OnRowClick(clsid); });
    m_pList->redraw();

    m_pPhotoBox = new CPhotoBox(0, 0, CMainWindowLayout::kPhotoWidth, CMainWindowLayout::kPhotoHeight);
    m_pPhotoBox->color(static_cast<Fl_Color>(m_nBackgroundColour));
    m_pPhotoBox->SetEmptyText(Text(T::kNoPhoto));
    // The editor doesn't exist yet here. The lambda looks up m_pEditor only when a photo is taken
    // in, which needs a user at the finished window.
    m_pPhotoCommands.reset(new CPhotoCommands(*m_pPhotoBox, m_texts, [this] { m_pEditor->PhotoGiven(); }));
    m_pClipboard = new Fl_Button(0, 0, 10, 10);
    m_pClipboard->copy_label(Text(T::kCopyImage).c_str());
    m_pClipboard->callback(CommandCb<&Self::OnCopyImageFromClipboard>, this);
    m_pUploadImage = MakeImageButton("//images//upimage.jpg", T::kUploadImage, CommandCb<&Self::OnUploadImage>);

    m_pRecords = MakeChoice(T::kRecordsLabel);
    m_pRecords->callback(CommandCb<&Self::OnPageSize>, this);
    m_pFirst = MakeImageButton("//images//first.jpg", T::kFirst, CommandCb<&Self::OnFirst>);
    m_pPrev = MakeImageButton("//images//previous.jpg", T::kPrev, CommandCb<&Self::OnPrev>);
    m_pNext = MakeImageButton("//images//next.jpg", T::kNext, CommandCb<&Self::OnNext>);
    m_pLast = MakeImageButton("//images//last.jpg", T::kLast, CommandCb<&Self::OnLast>);
    m_pRange = new Fl_Box(0, 0, 10, 10);
    m_pRange->align(FL_ALIGN_INSIDE | FL_ALIGN_RIGHT | FL_ALIGN_CLIP);

    m_pForm = new CWidgetScroll();
    m_pForm->color(static_cast<Fl_Color>(m_nBackgroundColour));
    m_pForm->box(FL_BORDER_BOX);
    // Closes the form as the current group; otherwise the widgets created below would become
    // children of the form instead of the window.
    m_pForm->end();

    m_pSortField = MakeChoice(T::kField);
    m_pSortType = MakeChoice(T::kSortType);
    CMenuText::AddItem(*m_pSortType, Text(T::kSortTypeNone));
    CMenuText::AddItem(*m_pSortType, Text(T::kSortTypeAscending));
    CMenuText::AddItem(*m_pSortType, Text(T::kSortTypeDescending));
    m_pSortType->value(0);
    m_pSort = MakeImageButton("//images//sort.jpg", T::kSortRecords, CommandCb<&Self::OnSort>);
    m_pFindField = MakeChoice(T::kField);
    m_pComparison = MakeChoice(T::kComparison);
    // The entries are added in the order of kComparisonItems, so a position in the menu is a
    // position in that table. Reordering the table changes what a chosen entry means to code that
    // goes by its index.
    for (CMainWindowTexts::EText item : kComparisonItems)
        CMenuText::AddItem(*m_pComparison, Text(item));
    m_pComparison->value(0);
    m_pCompareValue = new Fl_Input(0, 0, 10, 10);
    m_pCompareValue->copy_label(Text(T::kCompareTo).c_str());
    // Enter in the value finds, as the Find button does.
    m_pCompareValue->when(FL_WHEN_ENTER_KEY_ALWAYS);
    // The same command as the Find button, so both ways clear the status line and then run OnFind.
    m_pCompareValue->callback(CommandCb<&Self::OnFind>, this);
    m_pFind = MakeImageButton("//images//find.jpg", T::kFind, CommandCb<&Self::OnFind>);

    // Shows what the last action did; nothing to type into.
    m_pStatus = new Fl_Output(0, 0, 10, 10);
    m_pDoubles = MakeImageButton("//images//doubles.jpg", T::kFindDoubles, CommandCb<&Self::OnFindDoubles>);
    m_pUndo = MakeImageButton("//images//undo.jpg", T::kUndo, CommandCb<&Self::OnUndo>);
    m_pImport = MakeImageButton("//images//import.jpg", T::kImport, CommandCb<&Self::OnImport>);
    // Remembered because the Import button changes its picture, and this pointer is the way back
    // to the first one. It is null when the picture did not load.
    m_pImportPicture = m_pImport->image();
    m_pExport = MakeImageButton("//images//export.jpg", T::kExport, CommandCb<&Self::OnExport>);
    m_pEdit = MakeImageButton("//images//edit.jpg", T::kEdit, CommandCb<&Self::OnEdit>);
    m_pDelete = MakeImageButton("//images//delete.jpg", T::kDelete, CommandCb<&Self::OnDelete>);
    m_pAddNew = MakeImageButton("//images//addnew.jpg", T::kNew, CommandCb<&Self::OnAddNew>);
    m_pDatabaseOpen = MakeImageButton("//images//dbopen.jpg", T::kDatabaseOpen, CommandCb<&Self::OnDatabaseOpen>);
    m_pExit = MakeImageButton("//images//off.jpg", T::kExit, CommandCb<&Self::OnExit>);
    m_pCancel = MakeImageButton("//images//cancel.jpg", T::kCancel, CommandCb<&Self::OnCancel>);
    // OnDone returns bool and so doesn't fit CommandCb, which takes only void commands.
    m_pDone = MakeImageButton("//images//done.jpg", T::kDone, DoneCb);
    m_pDone->hide();
    m_pCancel->hide();
    // The Import toggle's second picture, owned apart from the Cancel button's copy.
    {
        Fl_JPEG_Image cancel((CAppFolder::Get() + "//images//cancel.jpg").c_str());
        // When the picture can't be read, m_pCancelPicture stays null, and that null is what the
        // CSV commands receive in their context.
        if (cancel.fail() == 0 && cancel.w() > 0 && cancel.h() > 0) {
            m_vPictures.emplace_back(cancel.copy(cancel.w(), cancel.h()));
            m_pCancelPicture = m_vPictures.back().get();
        }
    }
    // Shown once the table is loaded.
    m_pAddNew->hide();
    m_pDelete->hide();
    m_pEdit->hide();
    m_pUndo->hide();
    m_pUndo->deactivate();
    m_pDoubles->hide();

    // Ends the window's own group, so widgets created later, such as those of a dialog, don't land
    // in this window.
    end();
    CListPane::CWidgets widgets;
    widgets.m_pList = m_pList;
    widgets.m_pRange = m_pRange;
    widgets.m_pRecords = m_pRecords;
    widgets.m_pFindField = m_pFindField;
    widgets.m_pComparison = m_pComparison;
    widgets.m_pCompareValue = m_pCompareValue;
    widgets.m_pSortField = m_pSortField;
    widgets.m_pSortType = m_pSortType;
    widgets.m_pForm = m_pForm;
    // The structure carries plain pointers, so it can be handed over only after all of these
    // widgets exist.
    m_pPane->SetWidgets(widgets);
    // Needs the Records choice that SetWidgets has just handed over.
    m_pPane->FillPageSizes();
    CRecordEditorView::CHooks editorHooks;
    // Adding and editing share one set of buttons, so every mode other than browsing takes the
    // second branch.
    editorHooks.m_fnModeChanged = [this](std::uint8_t mode) {
        if (mode == kBrowsing)
            ShowBrowsingButtons();
        else
            ShowEditingButtons();
    };
    editorHooks.m_fnStatus = [this](const std::string& text) { SetStatus(text); };
    editorHooks.m_fnUndoChanged = [this] { UpdateUndoButton(); };
    // The view comes before the editor, which is given a reference to it. The members are declared
    // in the same order, so on destruction the editor goes before its view.
    m_pEditorView.reset(new CRecordEditorView(*m_pForm, *m_pPhotoBox, *m_pPane, editorHooks));
    m_pEditor.reset(new CRecordEditor(*m_pEditorView, m_texts, *this, Nav(), m_undo, m_strOwnerColumn, m_nUserId));
    // The window grows from its present size; ApplyLayout gives the list and the form the room.
    resizable(nullptr);
    // The two zeros mean no upper limit, so the window can grow but not shrink below the layout's
    // minimum.
    size_range(CMainWindowLayout::kMinWidth, CMainWindowLayout::kMinHeight, 0, 0);
    // Lays the window out at its starting size. It is not shown and has no record layer yet, so no
    // page is fetched here.
    ApplyLayout();
    // Where and as large as the user left it, on the screen it opens on now.
    m_pPlacement.reset(new CWindowPlacement(*this, CConfigStore::AppConfigPath(), CMainWindowLayout::kMinWidth,
                                            CMainWindowLayout::kMinHeight));
    // Restoring may resize the window, and resize() lays out again, so all widgets have to exist
    // and be placed by now.
    m_pPlacement->Restore();
    // Has to precede show(), because FLTK applies the modal state when the window is opened.
    set_modal();
    show();
    m_pKeyFilter.reset(new CKeyFilter(*this, [this](int event) { return OnKey(event); }));
    CDoublesCommand::CHooks hooks;
    // Runs after the doubles dialog changed records. The list is queried again first, so the
    // merged record has left it before the kept one is shown.
    hooks.m_fnChanged = [this](const std::string& kept) {
        UpdateUndoButton();
        Query();
        ShowRecord(kept);
    };
    hooks.m_fnStatus = [this](const std::string& text) { SetStatus(text); };
    m_pDoublesCommand.reset(new CDoublesCommand(m_texts, m_undo, hooks));

    ShowPictureFile(CAppFolder::Get() + "//images//engdeu.jpg");
    // Hidden before the attempt to connect and shown again only when that attempt fails.
    m_pDatabaseOpen->hide();

    if (OpenRecordLayer()) {
        // Fills the pane's caption and column maps. On a first run the captions may stay empty;
        // LoadTable then reads them once more.
        m_pRecordLayer->LoadColumnCaptions(m_strLanguageFile, kTableName, m_pPane->Captions(), m_pPane->Columns());
        LoadTable();
    } else {
        // The only way to try again.
        m_pDatabaseOpen->show();
    }
}

// The helpers that call back into the window go first, the record layer they use last. The child
// widgets still exist during all of this, since the base class deletes them after this body and
// the members are done.
Cquorvendal_addressbook_GUI::~Cquorvendal_addressbook_GUI()
{
    // With the pointer null, a resize() during the rest of the shutdown no longer reports a change
    // of place.
    m_pPlacement.reset();
    m_pKeyFilter.reset();
    m_pDoublesCommand.reset();
    // A clipboard answer that comes later finds no commands.
    m_pPhotoCommands.reset();
    m_pExitGuard.reset();
    // The CSV commands may still stop an upload that sends through its own object.
    m_pCsv.reset();
    // Buttons point at the pictures; detach before the pictures go.
    for (int i = 0; i < children(); ++i)
        child(i)->image(nullptr);
    m_vPictures.clear();
    // The pane and the editor still hold plain pointers to this object until they are destroyed as
    // members right after, so nothing may call them for records from here on.
    m_pRecordLayer.reset();
}

// Settles the code first, then derives the file path from it; the two members must always change
// together.
void Cquorvendal_addressbook_GUI::ResolveLanguage()
{
    m_strLanguageCode = CLanguageFile::Settle();
    m_strLanguageFile = LanguageFileOf(m_strLanguageCode);
}

std::string Cquorvendal_addressbook_GUI::LanguageFileOf(const std::string& code)
{
    return CLanguageFile::PathOf(code);
}

// The picture is loaded into a local object, and a copy of it is kept in m_vPictures; the button
// only borrows the pointer. The vector may grow, since it moves its unique_ptrs and not the images
// they own. When loading fails the button has neither picture nor size, and ApplyLayout then gives
// it the full area of its place.
Fl_Button* Cquorvendal_addressbook_GUI::MakeImageButton(const char* picture, CMainWindowTexts::EText tooltip,
                                                        Fl_Callback* callback)
{
    Fl_JPEG_Image loaded((CAppFolder::Get() + picture).c_str());
    const bool ok = loaded.fail() == 0 && loaded.w() > 0 && loaded.h() > 0;
    Fl_Button* button = new Fl_Button(0, 0, ok ? loaded.w() : 0, ok ? loaded.h() : 0);
    if (ok) {
        m_vPictures.emplace_back(loaded.copy(loaded.w(), loaded.h()));
        button->image(m_vPictures.back().get());
    }
    button->redraw();
    button->copy_tooltip(Text(tooltip).c_str());
    // The window travels as the callback's user data, which CommandCb and DoneCb cast back to this
    // class.
    button->callback(callback, this);
    return button;
}

// The label text is copied by FLTK, so it doesn't depend on the string in m_texts. Size and place
// come from ApplyLayout.
Fl_Choice* Cquorvendal_addressbook_GUI::MakeChoice(CMainWindowTexts::EText label)
{
    Fl_Choice* choice = new Fl_Choice(0, 0, 10, 10);
    choice->copy_label(Text(label).c_str());
    choice->down_box(FL_BORDER_BOX);
    return choice;
}

// The new layer stays in a local pointer until the server has described the table, so a failure
// leaves m_pRecordLayer null and Database Open usable. The columns read here serve only as that
// test; LoadTable reads them again into m_vColumns.
bool Cquorvendal_addressbook_GUI::OpenRecordLayer()
{
    std::unique_ptr<CAutoCode_User> layer;
    try {
        layer.reset(new CAutoCode_User());
    } catch (const std::exception&) {
        // Its transport worker could not be started; the window stays without one.
        return false;
    }
    ColumnDescriptionList columns;
    // Without the table's description nothing can be shown or saved.
    if (!layer->GetColumnDescriptions(&columns) || columns.empty())
        return false;
    // From here the window owns the layer, and the pane and the editor get plain pointers. Whoever
    // replaces or drops the layer has to tell both.
    m_pRecordLayer = std::move(layer);
    m_pPane->SetRecordLayer(m_pRecordLayer.get());
    m_pEditor->SetRecordLayer(m_pRecordLayer.get());
    return true;
}

// Needs an open record layer. It can follow the constructor's first attempt or a later Database
// Open. Without column descriptions the form rows are not built, but the list is still queried.
void Cquorvendal_addressbook_GUI::LoadTable()
{
    ShowBrowsingButtons();
    m_vColumns.clear();
    m_pRecordLayer->GetColumnDescriptions(&m_vColumns);
    m_pPane->SetColumnDescriptions(m_vColumns);
    if (!m_vColumns.empty()) {
        LoadFieldAttributes(m_vColumns, m_strLanguageFile);
        // On a first run the captions are read before the column keys exist in the
        // language file; read them again now that the table load has written them.
        if (m_pPane->Captions().empty())
            m_pRecordLayer->LoadColumnCaptions(m_strLanguageFile, kTableName, m_pPane->Captions(), m_pPane->Columns());
        // Set before BuildFormRows, so that the rows are built with the password column already
        // known as secret.
        SetSecretColumns({kPasswordColumn});
        BuildFormRows(*m_pForm, m_pSortField, m_pFindField, m_strOwnerColumn, Text(T::kSortTypeNone));
        // The record's further values, last: no column of the table, so neither found nor
        // sorted by.
        m_pForm->AddRow(ScrollItem::kLines, FL_FOREGROUND_COLOR, true, nullptr, Text(T::kDetailsLabel),
                        CFormRowCopy::kDetailsRow, kLongTextRowHeight);
        m_pForm->SetReadOnly(Mode() == kBrowsing);
        // Both Field choices start on "None", as the state does.
        m_pSortField->value(0);
        m_pFindField->value(0);
        // The state holds the plain word "None" whatever the language, while the choices show the
        // text of kSortTypeNone. Code that compares the find field must use this word, not the
        // label.
        Nav().SetFindField("None");
        Nav().SetFindOperator(std::string());
        Nav().SetFindValue(std::string());
        m_pPane->SetColumnKinds(kPasswordColumn);
        // The Field choices and the form's labels are known now.
        ApplyLayout();
    }
    Query();
}

// The counterpart of ShowEditingButtons: a button added to one of them belongs in the other too,
// or it stays visible in both modes. Undo is shown here even when there is nothing to undo;
// UpdateUndoButton then greys it out.
void Cquorvendal_addressbook_GUI::ShowBrowsingButtons()
{
    m_pCancel->hide();
    m_pDone->hide();
    m_pAddNew->show();
    m_pEdit->show();
    m_pDelete->show();
    m_pExport->show();
    m_pImport->show();
    m_pUndo->show();
    m_pDoubles->show();
    UpdateUndoButton();
}

void Cquorvendal_addressbook_GUI::ShowEditingButtons()
{
    m_pCancel->show();
    m_pDone->show();
    m_pAddNew->hide();
    m_pEdit->hide();
    m_pDelete->hide();
    m_pExport->hide();
    m_pImport->hide();
    m_pUndo->hide();
    m_pDoubles->hide();
}

std::string Cquorvendal_addressbook_GUI::UserIdText() const
{
    return CAppFolder::UserIdText(m_nUserId);
}

// The window only forwards these commands. The pane holds the page, search and sort state, so
// callers and tests can use the window without a second copy of it.
void Cquorvendal_addressbook_GUI::Recount() { m_pPane->Recount(); }
void Cquorvendal_addressbook_GUI::Query() { m_pPane->Query(); }
void Cquorvendal_addressbook_GUI::OnSearch(const std::string& text) { m_pPane->OnSearch(text); }
void Cquorvendal_addressbook_GUI::OnFind() { m_pPane->OnFind(); }
void Cquorvendal_addressbook_GUI::OnSort() { m_pPane->OnSort(); }
void Cquorvendal_addressbook_GUI::OnPageSize()
{
    // Runs first, because the values stored below are read from the pane after it took the new
    // choice.
    m_pPane->OnPageSize();
    // The next session opens with it.
    CWindowPlacement::CPageSize kept;
    kept.fit = m_pPane->FitsPageToList();
    // Stored in the same form in which the constructor reads it: a fitted page is fit = true with
    // size 0, not the number of rows that happen to fit now.
    kept.size = kept.fit ? 0 : PageSize();
    CWindowPlacement::WritePageSize(CConfigStore::AppConfigPath(), kept);
}
void Cquorvendal_addressbook_GUI::OnFirst() { m_pPane->OnFirst(); }
void Cquorvendal_addressbook_GUI::OnPrev() { m_pPane->OnPrev(); }
void Cquorvendal_addressbook_GUI::OnNext() { m_pPane->OnNext(); }
void Cquorvendal_addressbook_GUI::OnLast() { m_pPane->OnLast(); }

// Forwarded to the editor, which holds the mode and the shown record. Mode() therefore needs
// m_pEditor, and the constructor creates it before the window is shown and can receive keys.
void Cquorvendal_addressbook_GUI::ShowRecord(const std::string& key) { m_pEditor->Show(key); }
void Cquorvendal_addressbook_GUI::OnAddNew() { m_pEditor->OnAddNew(); }
void Cquorvendal_addressbook_GUI::OnEdit() { m_pEditor->OnEdit(); }
bool Cquorvendal_addressbook_GUI::OnDone() { return m_pEditor->OnDone(); }
void Cquorvendal_addressbook_GUI::OnCancel() { m_pEditor->OnCancel(); }
void Cquorvendal_addressbook_GUI::OnDelete() { m_pEditor->OnDelete(); }
void Cquorvendal_addressbook_GUI::OnUndo() { m_pEditor->OnUndo(); }
void Cquorvendal_addressbook_GUI::OnEscapeWhileEditing() { m_pEditor->OnEscape(); }
std::uint8_t Cquorvendal_addressbook_GUI::Mode() const { return m_pEditor->Mode(); }
const AddressRecord& Cquorvendal_addressbook_GUI::ShownRecord() const { return m_pEditor->ShownRecord(); }

void Cquorvendal_addressbook_GUI::OnRowClick(const std::string& key)
{
    // Cleared before the editor runs, so that a message the editor sets stays visible.
    ClearStatus();
    m_pEditor->OnRowClick(key);
}

// FLTK sends FL_SHORTCUT for a key that no widget used. Returning 1 marks Escape as used, which
// keeps it from the window's callback; while browsing it goes on to the base class as usual.
int Cquorvendal_addressbook_GUI::handle(int event)
{
    if (event == FL_SHORTCUT && Fl::event_key() == FL_Escape && Mode() != kBrowsing) {
        OnEscapeWhileEditing();
        return 1;
    }
    return Fl_Window::handle(event);
}

void Cquorvendal_addressbook_GUI::OnFindDoubles()
{
    // The layer is checked before it is dereferenced below, and a draft in progress keeps the
    // doubles search from starting.
    if (!m_pRecordLayer || Mode() != kBrowsing)
        return;
    m_pDoublesCommand->Run(*m_pRecordLayer, CAppFolder::UserIdNumber(m_nUserId));
}

// Returns null before the command object is created and after the destructor has dropped it, as
// well as when no dialog is open.
CDoublesDialog* Cquorvendal_addressbook_GUI::DoublesDialog() const
{
    return m_pDoublesCommand ? m_pDoublesCommand->Dialog() : nullptr;
}

// Has to be called after each change of m_undo, since the button doesn't watch the history. The
// editor's and the doubles command's hooks do this, as does the return to browsing.
void Cquorvendal_addressbook_GUI::UpdateUndoButton()
{
    if (m_undo.IsEmpty())
        m_pUndo->deactivate();
    else
        m_pUndo->activate();
}

void Cquorvendal_addressbook_GUI::FocusSearch()
{
    m_pSearch->take_focus();
    // What was searched before is replaced by the first key typed.
    m_pSearch->position(m_pSearch->size(), 0);
}

void Cquorvendal_addressbook_GUI::ClearStatus()
{
    if (m_pStatus && m_pStatus->size() > 0)
        m_pStatus->value("");
}

// Needs m_pStatus to exist, unlike ClearStatus, which tests for it.
void Cquorvendal_addressbook_GUI::SetStatus(const std::string& text)
{
    m_pStatus->value(text.c_str());
    // The start of a long text is the part that says what happened.
    m_pStatus->position(0);
}

std::string Cquorvendal_addressbook_GUI::StatusText() const
{
    return m_pStatus->value() ? m_pStatus->value() : "";
}

// Collects the state of the key press into one structure and lets CommandOf decide, so the rules
// for keys stay out of this class. False leaves the key to the widgets; true means it was used up
// here.
bool Cquorvendal_addressbook_GUI::OnKey(int event)
{
    using Keys = CMainWindowKeys;
    if (event != FL_KEYBOARD)
        return false;
    Keys::CPress press;
    press.m_nKey = Fl::event_key();
    press.m_nState = Fl::event_state();
    const char* text = Fl::event_text();
    // Tells typed characters from control keys by the first byte: "a" (0x61) counts, Enter (0x0D)
    // and 0x7F don't. The cast makes the first byte of "ü" in UTF-8, 0xC3, count as 195; as a
    // signed char it would be negative and fail the test.
    press.m_bHasText = Fl::event_length() > 0 && text && static_cast<unsigned char>(text[0]) >= 0x20 &&
                       text[0] != 0x7F;
    press.m_bBrowsing = Mode() == kBrowsing;
    // A record layer alone is not enough. Add New and Done both start hidden and LoadTable shows
    // the first of them, after which one of the two is visible in either mode, so the sum is above
    // 0 only from then on.
    press.m_bTableLoaded = m_pRecordLayer != nullptr && m_pAddNew->visible() + m_pDone->visible() > 0;
    Fl_Widget* focus = Fl::focus();
    // contains() is also true for widgets nested inside, such as a single input of the form. Focus
    // anywhere else leaves m_eFocus at its default.
    if (focus && m_pForm->contains(focus))
        press.m_eFocus = Keys::EFocus::Form;
    else if (focus && m_pList->contains(focus))
        press.m_eFocus = Keys::EFocus::List;
    else if (focus == m_pSearch)
        press.m_eFocus = Keys::EFocus::SearchBox;
    const Keys::ECommand command = Keys::CommandOf(press);
    if (command == Keys::ECommand::Nothing)
        return false;
    if (command == Keys::ECommand::Search) {
        FocusSearch();
    } else if (command == Keys::ECommand::ReadOnlyHint) {
        SetStatus(Text(T::kStatusReadOnly));
    } else {
        // The table holds only void methods, which is why Done goes through DoneCommand. Cancel by
        // key runs OnEscapeWhileEditing and not OnCancel, the command of the button.
        static const std::pair<Keys::ECommand, void (Self::*)()> kCommands[] = {
            {Keys::ECommand::AddNew, &Self::OnAddNew}, {Keys::ECommand::Edit, &Self::OnEdit},
            {Keys::ECommand::Done, &Self::DoneCommand}, {Keys::ECommand::Cancel, &Self::OnEscapeWhileEditing},
            {Keys::ECommand::Delete, &Self::OnDelete},  {Keys::ECommand::Undo, &Self::OnUndo},
        };
        ClearStatus();
        for (const auto& entry : kCommands)
            if (entry.first == command)
                (this->*entry.second)();
    }
    return true;
}

// Two checks can keep the window open: the import and the question. The import comes first, so
// answering "No" afterwards leaves the window open but doesn't restart an import that was stopped.
void Cquorvendal_addressbook_GUI::OnExit()
{
    // A running import is stopped first (after its row in flight), or the window stays.
    if (!m_pCsv->StopImportForExit(m_exchangeTexts))
        return;
    // A "Yes" drops an edit in progress: Enter alone must not say it.
    if (!CGuiServices::Dialogs().AskDefaultNo(Text(T::kExitQuestion)))
        return;
    // Kept while the window is still on the screen, before hide() takes it away.
    m_pPlacement->Keep();
    hide();
}

// Does nothing when a layer exists, so the table is never loaded over an open one. This path
// doesn't read the captions itself; LoadTable does so when it finds them empty.
void Cquorvendal_addressbook_GUI::OnDatabaseOpen()
{
    if (m_pRecordLayer)
        return;
    if (!OpenRecordLayer())
        return;
    m_pDatabaseOpen->hide();
    LoadTable();
}

void Cquorvendal_addressbook_GUI::resize(int x, int y, int w, int h)
{
    // The base class goes first, because ApplyLayout reads the new size through w() and h().
    Fl_Window::resize(x, y, w, h);
    ApplyLayout();
    // The pointer is null until the constructor has built the placement, so earlier size changes
    // are not reported.
    if (m_pPlacement)
        m_pPlacement->Changed();
}

// Works in three steps: measure the texts and pictures, let CMainWindowLayout compute one
// rectangle for each area, then move the widgets there. It runs on every resize and again when
// LoadTable has filled the Field choices, whose widest entry is only known then.
void Cquorvendal_addressbook_GUI::ApplyLayout()
{
    using L = CMainWindowLayout;
    L::CMeasures m;
    // FLTK draws the labels of inputs and choices outside the widget, by default on its left, so
    // the layout has to leave room for them.
    m.m_nSearchLabel = CTextWidth::OfLabel(m_pSearch);
    m.m_nRecordsLabel = CTextWidth::OfLabel(m_pRecords);
    m.m_nSortFieldLabel = CTextWidth::OfLabel(m_pSortField);
    m.m_nSortTypeLabel = CTextWidth::OfLabel(m_pSortType);
    m.m_nFindFieldLabel = CTextWidth::OfLabel(m_pFindField);
    m.m_nComparisonLabel = CTextWidth::OfLabel(m_pComparison);
    m.m_nCompareToLabel = CTextWidth::OfLabel(m_pCompareValue);
    m.m_nClipboardText = CTextWidth::OfLabel(m_pClipboard);
    m.m_nSortTypeItems = CTextWidth::OfWidestItem(m_pSortType);
    m.m_nComparisonItems = CTextWidth::OfWidestItem(m_pComparison);
    m.m_nPageSizeItems = CTextWidth::OfWidestItem(m_pRecords);
    // Both Field choices get one common measure: with widest entries of 120 and 130 pixels it is
    // 130.
    m.m_nFieldItems = std::max(CTextWidth::OfWidestItem(m_pFindField), CTextWidth::OfWidestItem(m_pSortField));
    // A button with a picture reports its own size, which the loop below never changes, so
    // repeated layouts give the same result. A button whose picture did not load keeps the default
    // of CMeasures.
    auto size = [](const Fl_Widget* widget, L::CSize fallback) {
        return widget->image() ? L::CSize{widget->w(), widget->h()} : fallback;
    };
    m.m_pageArrow = {std::max(1, m_pFirst->w() - 14), 16};
    // The Exit button's picture stands for the whole row of command buttons; a picture of another
    // size there is not measured.
    m.m_commandPicture = size(m_pExit, m.m_commandPicture);
    m.m_sortPicture = size(m_pSort, m.m_sortPicture);
    m.m_findPicture = size(m_pFind, m.m_findPicture);
    m.m_uploadPicture = size(m_pUploadImage, m.m_uploadPicture);
    const std::array<L::CRect, L::kAreaCount> r = L::Compute(w(), h(), m);
    // Pairs each widget with its area. A new widget needs an entry here and an area in
    // CMainWindowLayout, or it stays at the size and place it was created with.
    const std::pair<Fl_Widget*, L::EArea> places[] = {
        {m_pSearch, L::kSearch},           {m_pList, L::kList},
        {m_pPhotoBox, L::kPhoto},          {m_pUploadImage, L::kUploadImage},
        {m_pClipboard, L::kClipboard},     {m_pRecords, L::kRecordsChoice},
        {m_pFirst, L::kFirst},             {m_pPrev, L::kPrev},
        {m_pNext, L::kNext},               {m_pLast, L::kLast},
        {m_pRange, L::kRange},             {m_pForm, L::kForm},
        {m_pSortField, L::kSortField},     {m_pSortType, L::kSortType},
        {m_pSort, L::kSortButton},         {m_pFindField, L::kFindField},
        {m_pComparison, L::kComparison},   {m_pCompareValue, L::kCompareValue},
        {m_pFind, L::kFindButton},         {m_pStatus, L::kStatus},
        {m_pExit, L::kExit},               {m_pDatabaseOpen, L::kDatabaseOpen},
        {m_pAddNew, L::kAddNew},           {m_pDelete, L::kDelete},
        {m_pEdit, L::kEdit},               {m_pExport, L::kExport},
        {m_pImport, L::kImport},           {m_pDone, L::kDone},
        {m_pCancel, L::kCancel},           {m_pUndo, L::kUndo},
        {m_pDoubles, L::kDoubles},
    };
    for (const auto& place : places) {
        // The rectangles are relative to the window, as FLTK expects for children of a window, so
        // the window's own x and y are not added.
        const L::CRect& rect = r[place.second];
        // Picture buttons keep their picture's size; only their place follows the window.
        const bool picture = place.first->image() && place.first != m_pPhotoBox && place.first != m_pFirst &&
                             place.first != m_pPrev && place.first != m_pNext && place.first != m_pLast;
        if (picture)
            place.first->resize(rect.x, rect.y, place.first->w(), place.first->h());
        else
            place.first->resize(rect.x, rect.y, rect.w, rect.h);
    }
    // The form's labels as wide as the widest of them.
    m_pForm->FitLabels();
    // Comes after the loop, since the columns are fitted to the width the list has just been
    // given.
    m_pPane->FitColumns();
    // A page that fits the list has as many rows as the list now shows.
    if (m_pPane->FitPageToList() && m_pRecordLayer && shown())
        m_pPane->FetchPage();
    // Moving a child doesn't repaint the place it left, so the whole window is drawn again.
    redraw();
}

// A snapshot for one command: the find criteria and the file name are copied, while the layer, the
// status field, the button, the pictures and the texts are pointers to things the window keeps
// owning. The layer pointer is null when none is open.
CExchangeContext Cquorvendal_addressbook_GUI::CsvContext() const
{
    CExchangeContext context;
    context.m_pRecordLayer = m_pRecordLayer.get();
    context.m_pStatusField = m_pStatus;
    context.m_pImportButton = m_pImport;
    context.m_pImportPicture = m_pImportPicture;
    context.m_pCancelPicture = m_pCancelPicture;
    context.m_strLanguageFile = m_strLanguageFile;
    context.m_pTexts = &m_exchangeTexts;
    context.m_nUserId = m_nUserId;
    context.m_strFindField = Nav().FindField();
    context.m_strFindOperator = Nav().FindOperator();
    context.m_strFindValue = Nav().FindValue();
    // The comparisons in words are patterns of the value to the export's statements.
    if (Nav().FindOperator() == CContactQuery::kContains || Nav().FindOperator() == CContactQuery::kStartsWith) {
        // The search in words becomes a LIKE comparison, and its value a pattern. The last
        // argument of LikePattern is true for "contains" and false for "starts with"; other
        // operators pass unchanged.
        context.m_strFindOperator = " LIKE ";
        context.m_strFindValue =
            CContactQuery::LikePattern(Nav().FindValue(), Nav().FindOperator() == CContactQuery::kContains);
    }
    return context;
}

void Cquorvendal_addressbook_GUI::OnExport()
{
    m_pCsv->Export(CsvContext());
}

void Cquorvendal_addressbook_GUI::OnImport()
{
    // Built anew for each import, then given a callback that an export doesn't get. The callback
    // captures the window, and the destructor drops m_pCsv before the record layer that Query
    // works with.
    CExchangeContext context = CsvContext();
    // Records a vCard import added show at once.
    context.m_fnRecordsChanged = [this] {
        Query();
    };
    m_pCsv->Import(context);
}

// The photo methods pass through to the photo box. It alone holds the pending photo, which the
// upload commands and the editor's view reach through the same object.
bool Cquorvendal_addressbook_GUI::IsImportRunning() const { return m_pCsv->IsImportRunning(); }
bool Cquorvendal_addressbook_GUI::HasPendingPhoto() const { return m_pPhotoBox->HasPendingPhoto(); }
const std::string& Cquorvendal_addressbook_GUI::PendingPhoto() const { return m_pPhotoBox->PendingPhoto(); }
bool Cquorvendal_addressbook_GUI::ShowPhotoFromBytes(const std::string& bytes) { return m_pPhotoBox->ShowPhotoFromBytes(bytes); }
void Cquorvendal_addressbook_GUI::ClearPhoto() { m_pPhotoBox->ClearPhoto(); }
bool Cquorvendal_addressbook_GUI::ShowPictureFile(const std::string& path) { return m_pPhotoBox->ShowPictureFile(path); }
void Cquorvendal_addressbook_GUI::OnUploadImage() { m_pPhotoCommands->UploadImage(); }
void Cquorvendal_addressbook_GUI::OnCopyImageFromClipboard() { m_pPhotoCommands->CopyImageFromClipboard(); }

// Gives OnDone the void signature that the key table needs; the answer whether the record was
// saved is dropped.
void Cquorvendal_addressbook_GUI::DoneCommand()
{
    OnDone();
}

void Cquorvendal_addressbook_GUI::DoneCb(Fl_Widget*, void* self)
{
    // The result is ignored here as well, since an FLTK callback returns nothing. Callers that
    // need it use OnDone directly.
    static_cast<Cquorvendal_addressbook_GUI*>(self)->OnDone();
}
