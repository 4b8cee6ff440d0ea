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
    m_pMessage = new Fl_Box(10, 10, 440, 50);
    m_pMessage->label(m_strMessage.c_str());
    m_pMessage->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_CLIP);
    // A longer message makes the box and the window taller (the box keeps 3 pixels each side).
    const int grow = std::max(0, CTextWidth::WrappedHeight(m_strMessage, m_pMessage->labelfont(),
                                                           m_pMessage->labelsize(), 440 - 6) -
                                     50);
    m_pMessage->size(440, 50 + grow);
    size(460, 170 + grow);

    m_pName = new Fl_Input(100, 70 + grow, 350, 25);
    m_pName->copy_label(texts.Get(T::kNewName).c_str());
    const int nameLeft = std::max(100, CTextWidth::OfLabel(m_pName) + 16);
    m_pName->resize(nameLeft, 70 + grow, 450 - nameLeft, 25);
    m_pName->value(SuggestedName(table).c_str());

    // As wide as their texts: the two answers from the left, Cancel against the right edge.
    auto width = [](const Fl_Widget* button, int least) {
        return std::max(least, CTextWidth::OfLabel(button) + 20);
    };
    const int buttonsY = 125 + grow;
    m_pAdd = new Fl_Button(10, buttonsY, 150, 30);
    m_pAdd->copy_label(texts.Get(T::kAddToTable).c_str());
    m_pAdd->size(width(m_pAdd, 150), 30);
    m_pAdd->callback(AddCallback, this);
    m_pCreate = new Fl_Button(170, buttonsY, 150, 30);
    m_pCreate->copy_label(texts.Get(T::kCreateTable).c_str());
    m_pCreate->resize(m_pAdd->x() + m_pAdd->w() + 10, buttonsY, width(m_pCreate, 150), 30);
    m_pCreate->callback(CreateCallback, this);
    m_pCancel = new Fl_Button(370, buttonsY, 80, 30);
    m_pCancel->copy_label(texts.Get(T::kCancelButton).c_str());
    const int cancelWidth = width(m_pCancel, 80);
    m_pCancel->resize(450 - cancelWidth, buttonsY, cancelWidth, 30);
    m_pCancel->callback(CancelCallback, this);
    callback(CancelCallback, this);

    end();
    set_modal();
    size_range(460, h(), 460, h());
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
