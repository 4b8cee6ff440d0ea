// The toolkit's modal boxes (fl_alert / fl_choice) behind CModalDialogs.
// GUI thread only; stateless.
#pragma once
#include "CModalDialogs.h"

class CFltkModalDialogs : public CModalDialogs {
public:
    // Sets the toolkit's close-button text to CloseText(), then shows the alert.
    void Alert(const std::string& text) override;
    // fl_choice with "No" (0) and "Yes" (1, the default); true only for "Yes".
    bool Ask(const std::string& text) override;
    // fl_choice_n with "Yes" (0) and "No" (1, the default); true only for "Yes".
    bool AskDefaultNo(const std::string& text) override;
    // fl_choice_n with the default answer as its default button (the middle one of three).
    int Choose(const std::string& text, const std::vector<std::string>& answers) override;
};
