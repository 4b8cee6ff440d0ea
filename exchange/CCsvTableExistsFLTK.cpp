#include "CCsvTableExistsFLTK.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>

#include "CCsvDelimiterChoice.h"

CCsvTableExistsFLTK::CCsvTableExistsFLTK(const std::string& table) : Fl_Window(460, 170, "Table already exists") {
    m_strMessage = "A table named \"" + CCsvDelimiterChoice::PlainLabel(table) +
                   "\" already exists.\nAdd the file's rows to it, or make a new table with another name:";
    m_pMessage = new Fl_Box(10, 10, 440, 50);
    m_pMessage->label(m_strMessage.c_str());
    m_pMessage->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_CLIP);

    m_pName = new Fl_Input(100, 70, 350, 25, "New name:");
    m_pName->value(SuggestedName(table).c_str());

    m_pAdd = new Fl_Button(10, 125, 150, 30, "Add to this table");
    m_pAdd->callback(AddCallback, this);
    m_pCreate = new Fl_Button(170, 125, 150, 30, "Create new table");
    m_pCreate->callback(CreateCallback, this);
    m_pCancel = new Fl_Button(370, 125, 80, 30, "Cancel");
    m_pCancel->callback(CancelCallback, this);
    callback(CancelCallback, this);

    end();
    set_modal();
    size_range(460, 170, 460, 170);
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
