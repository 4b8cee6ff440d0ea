#include "CCsvTableExistsFLTK.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>

#include <algorithm>

#include "../platform/gui/CTextWidth.h"
#include "CCsvDelimiterChoice.h"

CCsvTableExistsFLTK::CCsvTableExistsFLTK(const std::string& table, const CExchangeTexts& texts)
    : Fl_Window(460, 170) {
    using T = CExchangeTexts;
    copy_label(texts.Get(T::kTableExistsTitle).c_str());
    m_strMessage = texts.Fill(T::kTableExistsMessage, "table", CCsvDelimiterChoice::PlainLabel(table));

    // Measured before anything is placed: the buttons as wide as their texts (the two answers
    // from the left, Cancel against the right edge), the frame as wide as they need and as
    // tall as the message wrapped in it (the box keeps 3 pixels each side of its text). The
    // frame is sized while still empty, so nothing is scaled.
    auto width = [](const std::string& text, int least) {
        return std::max(least, CTextWidth::Of(text, FL_HELVETICA, FL_NORMAL_SIZE) + 20);
    };
    const int addWidth = width(texts.Get(T::kAddToTable), 150);
    const int createWidth = width(texts.Get(T::kCreateTable), 150);
    const int cancelWidth = width(texts.Get(T::kCancelButton), 80);
    const int frameWidth = std::max(460, 10 + addWidth + 10 + createWidth + 20 + cancelWidth + 10);
    const int grow = std::max(
        0, CTextWidth::WrappedHeight(m_strMessage, FL_HELVETICA, FL_NORMAL_SIZE, frameWidth - 20 - 6) - 50);
    size(frameWidth, 170 + grow);

    m_pMessage = new Fl_Box(10, 10, frameWidth - 20, 50 + grow);
    m_pMessage->label(m_strMessage.c_str());
    m_pMessage->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_CLIP);

    m_pName = new Fl_Input(100, 70 + grow, 350, 25);
    m_pName->copy_label(texts.Get(T::kNewName).c_str());
    const int nameLeft = std::max(100, CTextWidth::OfLabel(m_pName) + 16);
    m_pName->resize(nameLeft, 70 + grow, frameWidth - 10 - nameLeft, 25);
    m_pName->value(SuggestedName(table).c_str());

    const int buttonsY = 125 + grow;
    m_pAdd = new Fl_Button(10, buttonsY, addWidth, 30);
    m_pAdd->copy_label(texts.Get(T::kAddToTable).c_str());
    m_pAdd->callback(AddCallback, this);
    m_pCreate = new Fl_Button(10 + addWidth + 10, buttonsY, createWidth, 30);
    m_pCreate->copy_label(texts.Get(T::kCreateTable).c_str());
    m_pCreate->callback(CreateCallback, this);
    m_pCancel = new Fl_Button(frameWidth - 10 - cancelWidth, buttonsY, cancelWidth, 30);
    m_pCancel->copy_label(texts.Get(T::kCancelButton).c_str());
    m_pCancel->callback(CancelCallback, this);
    callback(CancelCallback, this);

    end();
    set_modal();
    size_range(w(), h(), w(), h());
    show();
}

CCsvTableExistsFLTK::~CCsvTableExistsFLTK() = default;

std::string CCsvTableExistsFLTK::NewName() const { return m_pName->value(); }

std::string CCsvTableExistsFLTK::SuggestedName(const std::string& table) { return table + " 2"; }

void CCsvTableExistsFLTK::AddCallback(Fl_Widget*, void* data) {
    auto* self = static_cast<CCsvTableExistsFLTK*>(data);
    self->m_eAnswer = EAnswer::AddToTable;
    self->hide();
}

void CCsvTableExistsFLTK::CreateCallback(Fl_Widget*, void* data) {
    auto* self = static_cast<CCsvTableExistsFLTK*>(data);
    // A table needs a name: the dialog stays until one is typed.
    const std::string name = self->m_pName->value();
    if (name.find_first_not_of(' ') == std::string::npos) {
        self->m_pName->take_focus();
        return;
    }
    self->m_eAnswer = EAnswer::CreateTable;
    self->hide();
}

void CCsvTableExistsFLTK::CancelCallback(Fl_Widget*, void* data) {
    auto* self = static_cast<CCsvTableExistsFLTK*>(data);
    self->m_eAnswer = EAnswer::Cancel;
    self->hide();
}
