#include "CDoublesDialog.h"

#include "../foundation/CLabelText.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Round_Button.H>

#include <algorithm>

namespace {

using T = CMainWindowTexts;

constexpr int kWidth = 760;
constexpr int kHeight = 440;
constexpr int kMargin = 10;

// A column of a browser line shown as it stands ("@." ends the toolkit's format codes).
std::string Column(const std::string& text)
{
    std::string shown = "@.";
    for (char c : text)
        shown += c == '\t' ? ' ' : c;
    return shown;
}

std::string PlainLabel(const std::string& text)
{
    std::string plain;
    for (char c : text) {
        if (c == '@' || c == '&')
            plain += c;
        plain += c;
    }
    return plain;
}

int Filled(const AddressRecord& record)
{
    int n = static_cast<int>(record.moreDetails.size());
    for (const std::string& column : AddressRecord::ColumnNames())
        if (const std::string* field = record.TextField(column))
            n += field->empty() ? 0 : 1;
    return n;
}

}  // namespace

CDoublesDialog::CDoublesDialog(const CMainWindowTexts& texts, const CRecordDoubles& doubles, Merge merge)
    : Fl_Double_Window(kWidth, kHeight), m_texts(texts), m_doubles(doubles), m_fnMerge(std::move(merge))
{
    copy_label(m_texts.Get(T::kDoublesTitle).c_str());
    m_pSummary = new Fl_Box(0, 0, 10, 10);
    m_pSummary->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_WRAP);
    m_pList = new Fl_Hold_Browser(0, 0, 10, 10);
    m_pList->callback(ListCb, this);
    m_pKeepLabel = new Fl_Box(0, 0, 10, 10);
    m_pKeepLabel->copy_label(m_texts.Get(T::kKeep).c_str());
    m_pKeepLabel->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    m_pKeepFirst = new Fl_Round_Button(0, 0, 10, 10);
    m_pKeepFirst->type(FL_RADIO_BUTTON);
    m_pKeepFirst->callback(KeepCb, this);
    m_pKeepSecond = new Fl_Round_Button(0, 0, 10, 10);
    m_pKeepSecond->type(FL_RADIO_BUTTON);
    m_pKeepSecond->callback(KeepCb, this);
    m_pMerge = new Fl_Button(0, 0, 10, 10);
    m_pMerge->copy_label(m_texts.Get(T::kMerge).c_str());
    m_pMerge->callback(MergeCb, this);
    m_pClose = new Fl_Button(0, 0, 10, 10);
    m_pClose->copy_label(m_texts.Get(T::kButtonClose).c_str());
    m_pClose->callback(CloseCb, this);
    end();
    callback(CloseCb, this);
    size_range(kWidth, kHeight, 0, 0);
    Place();
    Refresh();
    set_modal();
    show();
}

CDoublesDialog::~CDoublesDialog() = default;

void CDoublesDialog::resize(int x, int y, int w, int h)
{
    Fl_Double_Window::resize(x, y, w, h);
    Place();
}

void CDoublesDialog::Place()
{
    const int W = w(), H = h();
    m_pSummary->resize(kMargin, kMargin, W - 2 * kMargin, 40);
    m_pList->resize(kMargin, 56, W - 2 * kMargin, H - 56 - 100);
    const int keepY = H - 88;
    m_pKeepLabel->resize(kMargin, keepY, 80, 25);
    m_pKeepFirst->resize(kMargin + 80, keepY, W - 2 * kMargin - 80, 25);
    m_pKeepSecond->resize(kMargin + 80, keepY + 26, W - 2 * kMargin - 80, 25);
    m_pClose->resize(W - kMargin - 110, H - kMargin - 30, 110, 30);
    m_pMerge->resize(W - 2 * kMargin - 220, H - kMargin - 30, 110, 30);
    // Three columns of the list's width.
    static int widths[4];
    const int listW = m_pList->w() - 24;
    widths[0] = listW * 38 / 100;
    widths[1] = listW * 38 / 100;
    widths[2] = 0;
    widths[3] = 0;
    m_pList->column_widths(widths);
    m_pList->column_char('\t');
    redraw();
}

std::string CDoublesDialog::Describe(const AddressRecord& record, const std::string& unnamed)
{
    const std::string name = CMainWindowTexts::ContactName(record, unnamed);
    for (const std::string* other : {&record.email, &record.mobile, &record.comp_Email, &record.comp_Mobile})
        if (!other->empty() && *other != name)
            return name + " <" + *other + ">";
    return name;
}

bool CDoublesDialog::FirstHoldsMore(const AddressRecord& first, const AddressRecord& second)
{
    return Filled(first) >= Filled(second);
}

const std::string& CDoublesDialog::ReasonText(CRecordMatcher::EReason reason) const
{
    switch (reason) {
    case CRecordMatcher::EReason::Key:
        return m_texts.Get(T::kReasonKey);
    case CRecordMatcher::EReason::Email:
        return m_texts.Get(T::kReasonEmail);
    case CRecordMatcher::EReason::Phone:
        return m_texts.Get(T::kReasonPhone);
    case CRecordMatcher::EReason::NameAndMore:
        break;
    }
    return m_texts.Get(T::kReasonName);
}

void CDoublesDialog::Refresh()
{
    m_pList->clear();
    const std::string unnamed = m_texts.Get(T::kUnnamedContact);
    m_pList->add(("@b" + m_texts.Get(T::kDoublesContact) + "\t@b" + m_texts.Get(T::kDoublesOther) + "\t@b" +
                  m_texts.Get(T::kDoublesBecause))
                     .c_str());
    for (const CRecordDoubles::CPair& pair : m_doubles.Pairs()) {
        const std::string line = Column(Describe(m_doubles.Records()[pair.m_nFirst], unnamed)) + "\t" +
                                 Column(Describe(m_doubles.Records()[pair.m_nSecond], unnamed)) + "\t" +
                                 Column(ReasonText(pair.m_eReason));
        m_pList->add(line.c_str());
    }
    const std::size_t pairs = m_doubles.Pairs().size();
    m_strSummary = FillPlaceholders(m_texts.Get(pairs == 0 ? T::kDoublesNone
                                                : pairs == 1 ? T::kDoublesSummaryOne
                                                             : T::kDoublesSummary),
                                    {{"count", std::to_string(m_doubles.Pairs().size())},
                                     {"contacts", std::to_string(m_doubles.Records().size())}});
    m_pSummary->label(m_strSummary.c_str());
    m_pList->value(0);
    ShowChoice();
}

bool CDoublesDialog::ChoosePair(int pair)
{
    if (pair < 0 || static_cast<std::size_t>(pair) >= m_doubles.Pairs().size())
        return false;
    // Line 1 holds the headings.
    m_pList->value(pair + 2);
    const CRecordDoubles::CPair& chosen = m_doubles.Pairs()[static_cast<std::size_t>(pair)];
    ShowChoice();
    KeepFirst(FirstHoldsMore(m_doubles.Records()[chosen.m_nFirst], m_doubles.Records()[chosen.m_nSecond]));
    return true;
}

int CDoublesDialog::ChosenPair() const
{
    const int line = m_pList->value();
    return line >= 2 && static_cast<std::size_t>(line - 2) < m_doubles.Pairs().size() ? line - 2 : -1;
}

const CRecordDoubles::CPair* CDoublesDialog::Chosen() const
{
    const int pair = ChosenPair();
    return pair < 0 ? nullptr : &m_doubles.Pairs()[static_cast<std::size_t>(pair)];
}

bool CDoublesDialog::KeepsFirst() const
{
    return m_pKeepFirst->value() != 0;
}

void CDoublesDialog::KeepFirst(bool first)
{
    m_pKeepFirst->value(first ? 1 : 0);
    m_pKeepSecond->value(first ? 0 : 1);
}

void CDoublesDialog::ShowChoice()
{
    const CRecordDoubles::CPair* pair = Chosen();
    if (!pair) {
        m_pKeepFirst->hide();
        m_pKeepSecond->hide();
        m_pKeepLabel->hide();
        m_pMerge->deactivate();
        return;
    }
    const std::string unnamed = m_texts.Get(T::kUnnamedContact);
    m_strKeepFirst = Describe(m_doubles.Records()[pair->m_nFirst], unnamed);
    m_strKeepSecond = Describe(m_doubles.Records()[pair->m_nSecond], unnamed);
    // Shown as they stand: an '@' would start one of the toolkit's symbols, an '&' a shortcut.
    m_strKeepFirst = PlainLabel(m_strKeepFirst);
    m_strKeepSecond = PlainLabel(m_strKeepSecond);
    m_pKeepFirst->label(m_strKeepFirst.c_str());
    m_pKeepSecond->label(m_strKeepSecond.c_str());
    m_pKeepLabel->show();
    m_pKeepFirst->show();
    m_pKeepSecond->show();
    m_pMerge->activate();
    redraw();
}

void CDoublesDialog::ListCb(Fl_Widget*, void* self)
{
    auto* dialog = static_cast<CDoublesDialog*>(self);
    const int pair = dialog->ChosenPair();
    if (pair < 0)
        dialog->ShowChoice();
    else
        dialog->ChoosePair(pair);
}

void CDoublesDialog::KeepCb(Fl_Widget* widget, void* self)
{
    auto* dialog = static_cast<CDoublesDialog*>(self);
    dialog->KeepFirst(widget == dialog->m_pKeepFirst);
}

void CDoublesDialog::MergeCb(Fl_Widget*, void* self)
{
    auto* dialog = static_cast<CDoublesDialog*>(self);
    const CRecordDoubles::CPair* pair = dialog->Chosen();
    if (!pair || !dialog->m_fnMerge)
        return;
    const AddressRecord& first = dialog->m_doubles.Records()[pair->m_nFirst];
    const AddressRecord& second = dialog->m_doubles.Records()[pair->m_nSecond];
    const bool keepFirst = dialog->KeepsFirst();
    // The records' keys are copied: a merge reads the doubles anew.
    const std::string kept = keepFirst ? first.CLSID : second.CLSID;
    const std::string other = keepFirst ? second.CLSID : first.CLSID;
    if (dialog->m_fnMerge(kept, other))
        dialog->Refresh();
}

void CDoublesDialog::CloseCb(Fl_Widget*, void* self)
{
    static_cast<CDoublesDialog*>(self)->hide();
}
