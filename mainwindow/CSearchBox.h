// The search box above the record list: the text typed is searched for after a short pause
// (kPause, so that a word typed quickly costs one search, not one per letter). Enter
// searches at once; Escape empties the box (and so shows every record again) when it holds
// text, and is left to the window otherwise.
// GUI thread only; the pause runs on the toolkit's timers and ends with the box.
#pragma once
#include <FL/Fl_Input.H>

#include <functional>
#include <string>

class CSearchBox : public Fl_Input {
public:
    static constexpr double kPause = 0.2;
    using Search = std::function<void(const std::string& text)>;

    CSearchBox(int x, int y, int w, int h, const char* label = nullptr);
    ~CSearchBox() override;
    CSearchBox(const CSearchBox&) = delete;
    CSearchBox& operator=(const CSearchBox&) = delete;

    // Called with the box's text once the typing paused (also with an empty text).
    void SetSearch(Search search) { m_fnSearch = std::move(search); }
    // True while a search waits for the pause to end.
    bool IsWaiting() const { return m_bWaiting; }
    // Runs the waiting search now (nothing when none waits).
    void SearchNow();
    // Empties the box and searches at once (nothing when it is empty already).
    void Clear();

    int handle(int event) override;

private:
    static void ChangedCb(Fl_Widget* widget, void* self);
    static void PauseEnded(void* self);
    void Wait();

    Search m_fnSearch;
    bool m_bWaiting = false;
};
