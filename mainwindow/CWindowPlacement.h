// Where the main window opens and how many records its pages hold, as the user left them:
// kept in AppConfig.ini, section MAIN_WINDOW - X, Y, Width and Height of the window, and
// PageSize (a number of records, "All" or "Fit"). The window reads them when it is built and
// writes them when the user changes them. A place kept from a screen that is not there any
// more (or larger than the screen now) is fitted into the screen the window opens on; a
// size below the window's smallest grows to it. Entries that are missing or do not read as
// numbers count as not kept.
// An object keeps one window's place: it puts the window where it was kept before it is
// shown, and keeps the place again once the user stops moving or sizing it (a short timer of
// the toolkit's), or at once when asked (the window is about to close).
// GUI thread only; reads and writes go through the configuration store (CConfigStore,
// CIniWriteBatch). The window must outlive the object.
#pragma once
#include <cstdint>
#include <string>

class Fl_Window;

class CWindowPlacement {
public:
    static constexpr const char* kSection = "MAIN_WINDOW";
    // How long after the last move or size step the place is kept.
    static constexpr double kKeepDelay = 0.5;

    struct CRect {
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
        bool operator==(const CRect& other) const
        {
            return x == other.x && y == other.y && w == other.w && h == other.h;
        }
    };

    // The page size as kept: as many as the list shows (`fit`), all records (`size` 0) or
    // `size` records a page.
    struct CPageSize {
        bool fit = false;
        std::uint16_t size = 0;
    };

    // The place kept in `file`; false when there is no whole one.
    static bool ReadPlace(const std::string& file, CRect& place);
    // Keeps `place` (all four entries, or none when the file cannot be written).
    static bool WritePlace(const std::string& file, const CRect& place);
    static bool ReadPageSize(const std::string& file, CPageSize& pageSize);
    static bool WritePageSize(const std::string& file, const CPageSize& pageSize);

    // `place` within `screen` (a work area): at least minWidth x minHeight and at most the
    // screen's size, moved in as little as it takes to lie wholly on the screen.
    static CRect Fit(const CRect& place, const CRect& screen, int minWidth, int minHeight);

    // Keeps the place of `window` in `file` (AppConfig.ini).
    CWindowPlacement(Fl_Window& window, std::string file, int minWidth, int minHeight);
    ~CWindowPlacement();
    CWindowPlacement(const CWindowPlacement&) = delete;
    CWindowPlacement& operator=(const CWindowPlacement&) = delete;

    // Before the window is shown: gives it the place kept, fitted to the screen around it.
    void Restore();
    // The window moved or changed its size: kept after kKeepDelay without another change.
    void Changed();
    // Keeps the place now, when it differs from the one kept.
    void Keep();

private:
    static void KeepCb(void* self);

    Fl_Window& m_window;
    std::string m_strFile;
    int m_nMinWidth;
    int m_nMinHeight;
    CRect m_kept;
};
