#include "CMainWindowLayout.h"

#include <algorithm>

namespace {

using Layout = CMainWindowLayout;

// Heights of the rows.
constexpr int kSearchHeight = 28;
constexpr int kRowHeight = 30;
constexpr int kPagingHeight = 27;
constexpr int kPhotoButtonHeight = 35;
// The bottom rows, from the window's bottom edge: the sort row, the find row, the buttons.
constexpr int kSortRowFromBottom = 170;
constexpr int kFindRowFromBottom = 110;
constexpr int kButtonRowFromBottom = 62;
constexpr int kBottomBlock = 180;
// The command buttons' places, from the right edge (the row as it has always stood).
constexpr int kExitFromRight = 60;
constexpr int kDatabaseOpenFromRight = 120;
constexpr int kAddNewFromRight = 180;
constexpr int kDeleteFromRight = 240;
constexpr int kEditFromRight = 300;
constexpr int kExportFromRight = 370;
constexpr int kImportFromRight = 450;
constexpr int kDoneFromRight = 480;   // while adding or editing
constexpr int kUndoFromRight = 490;   // while browsing
constexpr int kDoublesFromRight = 530;
constexpr int kCancelFromRight = 570;  // while adding or editing

Layout::CRect Rect(int x, int y, int w, int h)
{
    Layout::CRect r;
    r.x = x;
    r.y = y;
    r.w = std::max(0, w);
    r.h = std::max(0, h);
    return r;
}

}  // namespace

int CMainWindowLayout::PageButtonWidth(int textWidth, const CSize& arrow)
{
    // The arrow, the text beside it and room on both sides.
    return arrow.w + (textWidth > 0 ? textWidth + 6 : 0) + 14;
}

int CMainWindowLayout::ChoiceWidth(int itemWidth)
{
    // The box's edges and the arrow button of the choice.
    return itemWidth + 34;
}

std::array<CMainWindowLayout::CRect, CMainWindowLayout::kAreaCount>
CMainWindowLayout::Compute(int width, int height, const CMeasures& m)
{
    const int W = std::max(width, kMinWidth);
    const int H = std::max(height, kMinHeight);
    std::array<CRect, kAreaCount> r{};

    // Upper right: the photo and its two buttons.
    r[kPhoto] = Rect(W - kMargin - kPhotoWidth, kMargin, kPhotoWidth, kPhotoHeight);
    const int photoButtonsY = r[kPhoto].Bottom() + 8;
    r[kUploadImage] = Rect(W - kMargin - m.m_uploadPicture.w, photoButtonsY, m.m_uploadPicture.w,
                           m.m_uploadPicture.h);
    const int clipboardW = std::min(std::max(200, m.m_nClipboardText + 24), r[kUploadImage].x - 10 - r[kPhoto].x);
    r[kClipboard] = Rect(r[kUploadImage].x - 10 - clipboardW, photoButtonsY, clipboardW, kPhotoButtonHeight);

    // Upper left: the search box, the list, the paging row. The list stands 15 pixels left of
    // the photo.
    const int listX = kMargin - 1;
    const int listRight = r[kPhoto].x - 15;
    const int searchX = kMargin + m.m_nSearchLabel + kLabelGap;
    r[kSearch] = Rect(searchX, kMargin, listRight - searchX, kSearchHeight);
    const int listY = r[kSearch].Bottom() + 6;
    // The rows between the list's top and the bottom block, shared out: half of what a larger
    // window gives to the list, half to the form.
    const int extra = H - kMinHeight;
    const int listH = 225 + extra / 2;
    r[kList] = Rect(listX, listY, listRight - listX, listH);

    const int pagingY = r[kList].Bottom() + 6;
    const int choiceX = kMargin + m.m_nRecordsLabel + kLabelGap;
    r[kRecordsChoice] = Rect(choiceX, pagingY, std::max(70, ChoiceWidth(m.m_nPageSizeItems)), kPagingHeight);
    int x = r[kRecordsChoice].Right() + 8;
    const EArea pages[] = {kFirst, kPrev, kNext, kLast};
    for (int i = 0; i < 4; ++i) {
        const int w = PageButtonWidth(m.m_aPageTexts[static_cast<std::size_t>(i)], m.m_pageArrow);
        r[pages[i]] = Rect(x, pagingY, w, kPagingHeight);
        x += w + 4;
    }
    // The range stands right of the page buttons, as far as the list reaches.
    r[kRange] = Rect(x + 6, pagingY, listRight - x - 6, kPagingHeight);

    // The form, across the window, down to the bottom rows.
    const int formY = std::max(r[kRange].Bottom() + 8, r[kClipboard].Bottom() + 8);
    r[kForm] = Rect(kMargin - 1, formY, W - 3 * kMargin, H - kBottomBlock - formY);

    // The sort row, against the right edge: Field [choice] Sort Type: [choice] [Sort].
    const int sortY = H - kSortRowFromBottom;
    r[kSortButton] = Rect(W - kMargin - m.m_sortPicture.w, sortY - 9, m.m_sortPicture.w, m.m_sortPicture.h);
    const int sortTypeW = std::max(137, ChoiceWidth(m.m_nSortTypeItems));
    r[kSortType] = Rect(r[kSortButton].x - 13 - sortTypeW, sortY, sortTypeW, kRowHeight);
    // The Field choices as wide as their longest column label needs, where there is room.
    const int sortFieldRight = r[kSortType].x - m.m_nSortTypeLabel - kLabelGap - 16;
    const int sortFieldRoom = sortFieldRight - kMargin - m.m_nSortFieldLabel - kLabelGap;
    const int sortFieldW = std::max(165, std::min(ChoiceWidth(m.m_nFieldItems), sortFieldRoom));
    r[kSortField] = Rect(sortFieldRight - sortFieldW, sortY, sortFieldW, kRowHeight);

    // The find row: Field [choice] Comparison [choice] To: [value] [Find].
    const int findY = H - kFindRowFromBottom;
    r[kFindButton] = Rect(W - kMargin - m.m_findPicture.w, findY - 10, m.m_findPicture.w, m.m_findPicture.h);
    r[kCompareValue] = Rect(r[kFindButton].x - 10 - 150, findY, 150, kRowHeight - 1);
    const int comparisonW = std::max(100, ChoiceWidth(m.m_nComparisonItems));
    r[kComparison] = Rect(r[kCompareValue].x - m.m_nCompareToLabel - kLabelGap - 12 - comparisonW, findY, comparisonW,
                          kRowHeight);
    const int findFieldRight = r[kComparison].x - m.m_nComparisonLabel - kLabelGap - 12;
    const int findFieldRoom = findFieldRight - kMargin - m.m_nFindFieldLabel - kLabelGap;
    const int findFieldW = std::max(131, std::min(ChoiceWidth(m.m_nFieldItems), findFieldRoom));
    r[kFindField] = Rect(findFieldRight - findFieldW, findY, findFieldW, kRowHeight);

    // The command buttons, against the right edge, and the status line left of them.
    const int buttonY = H - kButtonRowFromBottom;
    const CSize& b = m.m_commandPicture;
    auto button = [&](EArea area, int fromRight) { r[area] = Rect(W - fromRight, buttonY, b.w, b.h); };
    button(kExit, kExitFromRight);
    button(kDatabaseOpen, kDatabaseOpenFromRight);
    button(kAddNew, kAddNewFromRight);
    button(kDelete, kDeleteFromRight);
    button(kEdit, kEditFromRight);
    button(kExport, kExportFromRight);
    button(kImport, kImportFromRight);
    button(kDone, kDoneFromRight);
    button(kUndo, kUndoFromRight);
    button(kDoubles, kDoublesFromRight);
    button(kCancel, kCancelFromRight);
    r[kStatus] = Rect(kMargin, buttonY, r[kCancel].x - 10 - kMargin, kRowHeight);
    return r;
}
