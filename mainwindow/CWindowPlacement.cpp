#include "CWindowPlacement.h"

#include "../foundation/CConfigStore.h"
#include "../foundation/CIniWriteBatch.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

namespace {

const char kX[] = "X";
const char kY[] = "Y";
const char kWidth[] = "Width";
const char kHeight[] = "Height";
const char kPageSize[] = "PageSize";
const char kFit[] = "Fit";
const char kAll[] = "All";

// A whole decimal number within [low, high], with an optional sign.
bool ReadNumber(const std::string& file, const char* key, long low, long high, long& value)
{
    const std::string text = ReadIniValue(file, CWindowPlacement::kSection, key);
    if (IsIniMissing(text) || text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0' && value >= low && value <= high;
}

}  // namespace

bool CWindowPlacement::ReadPlace(const std::string& file, CRect& place)
{
    // Far beyond any screen's coordinates, but within what the toolkit's int sums can take.
    constexpr long kFar = 1000000;
    long x = 0, y = 0, w = 0, h = 0;
    if (!ReadNumber(file, kX, -kFar, kFar, x) || !ReadNumber(file, kY, -kFar, kFar, y) ||
        !ReadNumber(file, kWidth, 1, kFar, w) || !ReadNumber(file, kHeight, 1, kFar, h))
        return false;
    place = {static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
    return true;
}

bool CWindowPlacement::WritePlace(const std::string& file, const CRect& place)
{
    CIniWriteBatch batch(file);
    batch.Set(kSection, kX, std::to_string(place.x));
    batch.Set(kSection, kY, std::to_string(place.y));
    batch.Set(kSection, kWidth, std::to_string(place.w));
    batch.Set(kSection, kHeight, std::to_string(place.h));
    return batch.Commit();
}

bool CWindowPlacement::ReadPageSize(const std::string& file, CPageSize& pageSize)
{
    const std::string text = ReadIniValue(file, kSection, kPageSize);
    if (text == kFit) {
        pageSize = {true, 0};
        return true;
    }
    if (text == kAll) {
        pageSize = {false, 0};
        return true;
    }
    long size = 0;
    // 0xFFFF stands for "as many as the list shows" in the window's choice.
    if (!ReadNumber(file, kPageSize, 1, 0xFFFE, size))
        return false;
    pageSize = {false, static_cast<std::uint16_t>(size)};
    return true;
}

bool CWindowPlacement::WritePageSize(const std::string& file, const CPageSize& pageSize)
{
    return WriteIniValue(file, kSection, kPageSize,
                         pageSize.fit ? kFit : pageSize.size == 0 ? kAll : std::to_string(pageSize.size));
}

CWindowPlacement::CRect CWindowPlacement::Fit(const CRect& place, const CRect& screen, int minWidth, int minHeight)
{
    CRect fitted = place;
    fitted.w = std::max(std::min(place.w, screen.w), minWidth);
    fitted.h = std::max(std::min(place.h, screen.h), minHeight);
    // The right and bottom edges first, so that a window larger than the screen keeps its
    // top left corner on it.
    fitted.x = std::max(std::min(place.x, screen.x + screen.w - fitted.w), screen.x);
    fitted.y = std::max(std::min(place.y, screen.y + screen.h - fitted.h), screen.y);
    return fitted;
}

CWindowPlacement::CWindowPlacement(Fl_Window& window, std::string file, int minWidth, int minHeight)
    : m_window(window), m_strFile(std::move(file)), m_nMinWidth(minWidth), m_nMinHeight(minHeight)
{
}

CWindowPlacement::~CWindowPlacement()
{
    Fl::remove_timeout(KeepCb, this);
}

void CWindowPlacement::Restore()
{
    CRect place;
    if (!ReadPlace(m_strFile, place))
        return;
    CRect screen;
    Fl::screen_work_area(screen.x, screen.y, screen.w, screen.h, place.x + place.w / 2, place.y + place.h / 2);
    place = Fit(place, screen, m_nMinWidth, m_nMinHeight);
    m_window.resize(place.x, place.y, place.w, place.h);
    m_kept = place;
}

void CWindowPlacement::Changed()
{
    if (!m_window.shown())
        return;
    Fl::remove_timeout(KeepCb, this);
    Fl::add_timeout(kKeepDelay, KeepCb, this);
}

void CWindowPlacement::Keep()
{
    Fl::remove_timeout(KeepCb, this);
    const CRect place = {m_window.x(), m_window.y(), m_window.w(), m_window.h()};
    if (m_window.shown() && !(place == m_kept) && WritePlace(m_strFile, place))
        m_kept = place;
}

void CWindowPlacement::KeepCb(void* self)
{
    static_cast<CWindowPlacement*>(self)->Keep();
}
