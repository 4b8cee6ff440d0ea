// The committed pictures: each decodes as JPEG, and at their own sizes the main window's
// picture buttons do not overlap where they are shown together.
#include <FL/Fl_JPEG_Image.H>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

struct Placed {
    const char* file;
    int x, y;
};

struct Box {
    int x, y, w, h;
};

bool Overlap(const Box& a, const Box& b)
{
    // Touching edges do not count as overlap: a box at x 0 with width 10 and one at x 10 stand
    // apart, since 10 < 10 is false.
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Takes the sizes from the decoded pictures, so a replaced picture of another size is checked
// against the layout at once. A picture that fails to decode is reported and the others are still
// loaded.
std::map<std::string, Box> Load(const std::vector<Placed>& placed)
{
    std::map<std::string, Box> boxes;
    for (const Placed& p : placed) {
        const std::string path = std::string(CVX_SOURCE_DIR) + "/resources/images/" + p.file;
        Fl_JPEG_Image image(path.c_str());
        EXPECT_EQ(image.fail(), 0) << path;
        EXPECT_GT(image.w(), 0) << path;
        boxes[p.file] = {p.x, p.y, image.w(), image.h()};
    }
    return boxes;
}

// Compares each pair once. A name that Load was not given makes at() throw, so a misspelt file
// fails the test.
void ExpectApart(const std::map<std::string, Box>& boxes, const std::vector<const char*>& shownTogether)
{
    for (size_t i = 0; i < shownTogether.size(); ++i)
        for (size_t j = i + 1; j < shownTogether.size(); ++j)
            EXPECT_FALSE(Overlap(boxes.at(shownTogether[i]), boxes.at(shownTogether[j])))
                << shownTogether[i] << " / " << shownTogether[j];
}

}  // namespace

TEST(ToolbarPictures, DecodeAndFitTheFixedLayout)
{
    // The positions are written out here and not read from the window, so a button moved there has
    // to be moved here too.
    const auto boxes = Load({{"off.jpg", 810, 588},      {"addnew.jpg", 690, 588}, {"edit.jpg", 570, 588},
                             {"done.jpg", 390, 588},     {"cancel.jpg", 300, 588}, {"delete.jpg", 630, 588},
                             {"export.jpg", 500, 588},   {"import.jpg", 420, 588}, {"dbopen.jpg", 750, 588},
                             {"sort.jpg", 810, 471},     {"find.jpg", 810, 530},   {"first.jpg", 193, 277},
                             {"previous.jpg", 274, 277}, {"next.jpg", 357, 277},   {"last.jpg", 441, 277},
                             {"upimage.jpg", 810, 265},  {"engdeu.jpg", 535, 12},  {"login.jpg", 0, 0}});
    // Browsing, then adding or editing (Done and Cancel replace the record commands).
    ExpectApart(boxes, {"off.jpg", "addnew.jpg", "edit.jpg", "delete.jpg", "export.jpg", "import.jpg",
                        "dbopen.jpg", "sort.jpg", "find.jpg", "upimage.jpg"});
    // Done at x 390 and Import at x 420 are never shown together, so no check compares them.
    ExpectApart(boxes, {"off.jpg", "done.jpg", "cancel.jpg", "sort.jpg", "find.jpg"});
    ExpectApart(boxes, {"first.jpg", "previous.jpg", "next.jpg", "last.jpg"});
    for (const auto& entry : boxes) {
        const Box& b = entry.second;
        // The picture must end within the window area: at x 810 it may be at most 60 wide, and at
        // y 588 at most 62 high.
        EXPECT_LE(b.x + b.w, 870) << entry.first;
        EXPECT_LE(b.y + b.h, 650) << entry.first;
    }
    EXPECT_EQ(boxes.at("engdeu.jpg").w, 320);
    EXPECT_EQ(boxes.at("engdeu.jpg").h, 240);
    EXPECT_EQ(boxes.at("login.jpg").w, 362);
    EXPECT_EQ(boxes.at("login.jpg").h, 120);
    // The page buttons stay right of the Records choice (74..184) and clear of the form (y 331).
    EXPECT_GE(boxes.at("first.jpg").x, 184);
    // From y 277 this leaves a height of at most 54.
    EXPECT_LE(boxes.at("last.jpg").y + boxes.at("last.jpg").h, 331);
}
