// Where the main window's widgets go for a window size: the search box above the record
// list in the upper left, the photo box with its two buttons in the upper right, the paging
// row under the list, the record form across the window below them, and at the bottom the
// sort row, the find row and the row of command buttons with the status line. The list and
// the form take the room a larger window gives (half of the extra height each; the extra
// width goes to the list's columns and the form's fields); the bottom rows keep their
// height and stand against the right edge. Labels drawn left of their widget (the find and
// sort controls, the page size) get the room their measured text needs, so no language's
// text runs into its neighbour.
// Pure: the window measures its texts and pictures and gives them here.
#pragma once
#include <array>

class CMainWindowLayout {
public:
    // The present size of the window is its smallest.
    static constexpr int kMinWidth = 870;
    static constexpr int kMinHeight = 650;
    static constexpr int kMargin = 10;
    static constexpr int kPhotoWidth = 320;
    static constexpr int kPhotoHeight = 240;
    // Room between a left label's text and its widget.
    static constexpr int kLabelGap = 8;

    enum EArea : int {
        kSearch,
        kList,
        kPhoto,
        kUploadImage,
        kClipboard,
        kRecordsChoice,
        kFirst,
        kPrev,
        kNext,
        kLast,
        kRange,
        kForm,
        kSortField,
        kSortType,
        kSortButton,
        kFindField,
        kComparison,
        kCompareValue,
        kFindButton,
        kStatus,
        kExit,
        kDatabaseOpen,
        kAddNew,
        kDelete,
        kEdit,
        kExport,
        kImport,
        kDone,
        kCancel,
        kUndo,
        kDoubles,
        kAreaCount
    };

    struct CRect {
        int x = 0, y = 0, w = 0, h = 0;
        int Right() const { return x + w; }
        int Bottom() const { return y + h; }
    };
    struct CSize {
        int w = 0, h = 0;
    };

    // What the window measured: the widths of the texts drawn left of their widgets, of the
    // texts inside buttons, and the sizes of the pictures.
    struct CMeasures {
        int m_nSearchLabel = 0;
        int m_nRecordsLabel = 0;
        int m_nSortFieldLabel = 0;
        int m_nSortTypeLabel = 0;
        int m_nFindFieldLabel = 0;
        int m_nComparisonLabel = 0;
        int m_nCompareToLabel = 0;
        int m_nClipboardText = 0;
        // The page buttons' texts, First, Prev, Next, Last.
        std::array<int, 4> m_aPageTexts{};
        // The widest text the range shows ("Records 100,001-100,020 of 100,020").
        int m_nRangeText = 0;
        // The widest entry of each choice, without its arrow.
        int m_nSortTypeItems = 0;
        int m_nComparisonItems = 0;
        int m_nPageSizeItems = 0;
        // The widest column label of the Field choices.
        int m_nFieldItems = 0;
        CSize m_pageArrow{16, 16};
        CSize m_commandPicture{30, 30};
        CSize m_sortPicture{48, 48};
        CSize m_findPicture{48, 48};
        CSize m_uploadPicture{48, 35};
    };

    // The places for a window of `width` x `height` (at least the smallest size).
    static std::array<CRect, kAreaCount> Compute(int width, int height, const CMeasures& measures);
    // A page button's width for its text and arrow.
    static int PageButtonWidth(int textWidth, const CSize& arrow);
    // Room a choice needs to show an entry `itemWidth` wide, with its arrow.
    static int ChoiceWidth(int itemWidth);
};
