// The record photo: uploads of several sizes (stretched and re-encoded, or kept byte for
// byte), files that are no JPEG or are too large, the clipboard command with its output
// lines, and what Done stores.
#include "MainWindowTestSupport.h"

#include "../../imaging/CDibToJpeg.h"
#include "../../imaging/CJpegEncoder.h"
#include "../../mainwindow/CPhotoBox.h"
#include "../../mainwindow/CPhotoCommands.h"
#include "../../form/CWidgetScroll.h"
#include "../../form/Cquorvendal_addressbookTabView.h"
#include "../../form/ScrollItem.h"
#include "../../foundation/CFailureText.h"

#include "JpegTestDecode.h"

#include "../../platform/gui/CFltkClipboardImage.h"
#include "../../platform/gui/CGuiServices.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_RGB_Image.H>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

extern char** environ;

namespace {

std::string TestJpeg(int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 7);
    std::string jpeg, error;
    CJpegEncoder::Encode(pixels.data(), width, height, 3, jpeg, error);
    return jpeg;
}

// A clipboard bitmap: the 40-byte header, then `rows` rows of `rowBytes` bytes.
std::string Bitmap(std::int32_t width, std::int32_t height, std::uint32_t compression, std::size_t rows,
                   std::size_t rowBytes)
{
    std::string dib;
    auto put = [&dib](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            dib += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(40, 4);
    put(static_cast<std::uint32_t>(width), 4);
    put(static_cast<std::uint32_t>(height), 4);
    put(1, 2);
    put(24, 2);
    put(compression, 4);
    dib.append(20, '\0');
    dib.append(rows * rowBytes, '\x60');
    return dib;
}

}  // namespace

TEST_F(MainWindowTest, UploadShowsAndHoldsThePhotoByItsSize)
{
    Seed(1);
    auto window = MakeWindow();
    struct Row {
        int width, height;
        int shownWidth, shownHeight;
        bool storedAsUploaded;
    };
    const Row rows[] = {
        {1024, 768, 320, 240, false},
        {200, 100, 200, 100, true},
        {300, 400, 180, 240, false},  // narrower but taller than the box: fitted, proportions kept
        {640, 240, 320, 120, false},  // wider: fitted to the width
        {320, 240, 320, 240, true},
    };
    for (const Row& row : rows) {
        const std::string label = std::to_string(row.width) + "x" + std::to_string(row.height);
        const std::string path = MakeJpegFile(row.width, row.height, label + ".jpg");
        ASSERT_FALSE(path.empty()) << "ImageMagick's convert is needed";
        m_pGui->m_fileChooser.PickNext(path);
        window->UploadImageButton()->do_callback();
        const CScriptedFileChooser::Request& request = m_pGui->m_fileChooser.m_vRequests.back();
        EXPECT_EQ(request.title, "Open");
        EXPECT_EQ(request.filter, CPhotoCommands::kPhotoFilter);
        EXPECT_EQ(request.presetFile, CPhotoCommands::PresetPhotoFile());
        Fl_RGB_Image* shown = window->PhotoBox()->DisplayedPicture();
        ASSERT_NE(shown, nullptr) << label;
        EXPECT_EQ(shown->w(), row.shownWidth) << label;
        EXPECT_EQ(shown->h(), row.shownHeight) << label;
        ASSERT_TRUE(window->HasPendingPhoto()) << label;
        const std::string uploaded = ReadFile(path);
        if (row.storedAsUploaded) {
            EXPECT_EQ(window->PendingPhoto(), uploaded) << label;
        } else {
            EXPECT_NE(window->PendingPhoto(), uploaded) << label;
            const DecodedJpeg pending = DecodeJpegBytes(window->PendingPhoto());
            ASSERT_TRUE(pending.ok) << label;
            EXPECT_EQ(pending.width, row.shownWidth) << label;
            EXPECT_EQ(pending.height, row.shownHeight) << label;
        }
    }

    // Done stores the pending photo with the record edited.
    const std::string key = Cquorvendal_addressbookTabView::ClsidOfKey(window->PageRowsShown().begin()->first);
    window->ShowRecord(key);
    EXPECT_FALSE(window->HasPendingPhoto());  // the seeded record has none
    const std::string big = MakeJpegFile(1024, 768, "big.jpg");
    m_pGui->m_fileChooser.PickNext(big);
    window->UploadImageButton()->do_callback();
    const std::string pending = window->PendingPhoto();
    window->EditButton()->do_callback();
    ASSERT_TRUE(window->OnDone());
    AddressRecord stored;
    ASSERT_TRUE(FetchRecord(key, stored));
    EXPECT_EQ(stored.user_image, pending);
    const DecodedJpeg decoded = DecodeJpegBytes(stored.user_image);
    EXPECT_EQ(decoded.width, 320);
    EXPECT_EQ(decoded.height, 240);

    // Shown again, the stored photo (no larger than the box) is held as it is.
    window->ShowRecord(key);
    EXPECT_EQ(window->PendingPhoto(), stored.user_image);
}

TEST_F(MainWindowTest, UploadsThatAreNoUsablePictureChangeNothing)
{
    auto window = MakeWindow();
    ASSERT_TRUE(window->ShowPhotoFromBytes(TestJpeg(100, 80)));
    const std::string before = window->PendingPhoto();
    Fl_RGB_Image* shownBefore = window->PhotoBox()->DisplayedPicture();

    const std::string text = *m_pFolder / "notes.jpg";
    std::ofstream(text) << "this is text with a .jpg name\n";
    std::string truncated = TestJpeg(200, 100);
    truncated.resize(truncated.size() / 3);
    const std::string cut = *m_pFolder / "cut.jpg";
    std::ofstream(cut, std::ios::binary) << truncated.substr(0, 20);
    const std::string huge = *m_pFolder / "huge.jpg";
    {
        // A JPEG header in front of more bytes than the size limit (a sparse file).
        std::ofstream(huge, std::ios::binary) << TestJpeg(16, 16);
        ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(CPhotoBox::kMaxFileBytes) + 1), 0);
    }
    const std::string empty = *m_pFolder / "empty.jpg";
    std::ofstream(empty).close();

    struct Row {
        const char* label;
        std::string path;  // empty: the chooser is cancelled
    };
    const Row rows[] = {
        {"text file", text},
        {"JPEG cut after its first bytes", cut},
        {"larger than the limit", huge},
        {"empty file", empty},
        {"missing file", *m_pFolder / "missing.jpg"},
        {"cancelled", ""},
    };
    for (const Row& row : rows) {
        if (row.path.empty())
            m_pGui->m_fileChooser.CancelNext();
        else
            m_pGui->m_fileChooser.PickNext(row.path);
        window->UploadImageButton()->do_callback();
        EXPECT_EQ(window->PendingPhoto(), before) << row.label;
        EXPECT_EQ(window->PhotoBox()->DisplayedPicture(), shownBefore) << row.label;
    }
    // Bytes that are no JPEG, straight in.
    EXPECT_FALSE(window->ShowPhotoFromBytes(std::string("\xFF\xD8\xFF\xE0", 4)));
    EXPECT_FALSE(window->ShowPhotoFromBytes(""));
    EXPECT_EQ(window->PendingPhoto(), before);
}

TEST_F(MainWindowTest, AddNewThenDoneStoresNoPhotoAfterARecordWithOne)
{
    AddressRecord withPhoto = MakeRecord("Pictured", "Lyon", m_nUserId);
    withPhoto.user_image = TestJpeg(120, 90);
    SeedOne(withPhoto);
    AddressRecord without = MakeRecord("Plain", "Lyon", m_nUserId);
    SeedOne(without);
    auto window = MakeWindow();

    window->ShowRecord(withPhoto.CLSID);
    ASSERT_NE(window->PhotoBox()->DisplayedPicture(), nullptr);
    EXPECT_EQ(window->PhotoBox()->DisplayedPicture()->w(), 120);
    EXPECT_EQ(window->PendingPhoto(), withPhoto.user_image);

    // A record without a photo right after: an empty box, no pending photo.
    window->ShowRecord(without.CLSID);
    EXPECT_EQ(window->PhotoBox()->DisplayedPicture(), nullptr);
    EXPECT_FALSE(window->HasPendingPhoto());

    window->ShowRecord(withPhoto.CLSID);
    window->AddNewButton()->do_callback();
    EXPECT_FALSE(window->HasPendingPhoto());
    // The box no longer shows a photo the new record would not get.
    EXPECT_EQ(window->PhotoBox()->DisplayedPicture(), nullptr);
    SetRow(*window, "firstname", "Newcomer");
    ASSERT_TRUE(window->OnDone());
    bool found = false;
    for (const AddressRecord& record : RecordsOfUser()) {
        if (record.firstName == "Newcomer") {
            found = true;
            EXPECT_TRUE(record.user_image.empty());
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(MainWindowTest, AStoredPhotoThatDoesNotDecodeIsKeptOnSave)
{
    AddressRecord broken = MakeRecord("Broken", "Lyon", m_nUserId);
    broken.user_image = "not a picture at all";
    SeedOne(broken);
    AddressRecord pictured = MakeRecord("Pictured", "Lyon", m_nUserId);
    pictured.user_image = TestJpeg(64, 48);
    SeedOne(pictured);
    auto window = MakeWindow();
    window->ShowRecord(pictured.CLSID);
    window->ShowRecord(broken.CLSID);
    // Neither the previous record's photo is shown nor would it be stored here.
    EXPECT_EQ(window->PhotoBox()->DisplayedPicture(), nullptr);
    EXPECT_EQ(window->PendingPhoto(), broken.user_image);
    window->EditButton()->do_callback();
    SetRow(*window, "city", "Nantes");
    ASSERT_TRUE(window->OnDone());
    AddressRecord stored;
    ASSERT_TRUE(FetchRecord(broken.CLSID, stored));
    EXPECT_EQ(stored.user_image, broken.user_image);
    EXPECT_EQ(stored.city, "Nantes");
}

TEST_F(MainWindowTest, ClipboardCommandTakesAPictureOrSaysThereIsNone)
{
    auto window = MakeWindow();

    m_pGui->m_clipboard.SetEmpty();
    testing::internal::CaptureStdout();
    window->ClipboardButton()->do_callback();
    Pump(2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[!] CF_DIB is not an avialable format\n");
    EXPECT_FALSE(window->HasPendingPhoto());
    EXPECT_EQ(m_pGui->m_clipboard.m_nRequests, 0);

    struct Row {
        const char* label;
        int width, height, depth;
        int shownWidth, shownHeight;
    };
    const Row rows[] = {
        {"rgb larger than the box", 640, 480, 3, 320, 240},
        {"rgba smaller than the box", 30, 20, 4, 30, 20},
        {"grey", 50, 40, 1, 50, 40},
    };
    for (const Row& row : rows) {
        CClipboardImage::Picture picture;
        picture.width = row.width;
        picture.height = row.height;
        picture.depth = row.depth;
        picture.pixels.assign(static_cast<std::size_t>(row.width) * row.height * row.depth, 0x80);
        m_pGui->m_clipboard.SetPicture(picture);
        testing::internal::CaptureStdout();
        window->ClipboardButton()->do_callback();
        Pump(2);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "[*] BITMAPINFO format is available\n") << row.label;
        ASSERT_TRUE(window->HasPendingPhoto()) << row.label;
        const DecodedJpeg pending = DecodeJpegBytes(window->PendingPhoto());
        ASSERT_TRUE(pending.ok) << row.label;
        EXPECT_EQ(pending.width, row.shownWidth) << row.label;
        EXPECT_EQ(pending.height, row.shownHeight) << row.label;
        ASSERT_NE(window->PhotoBox()->DisplayedPicture(), nullptr);
        EXPECT_EQ(window->PhotoBox()->DisplayedPicture()->w(), row.shownWidth) << row.label;
    }

    // A picture whose pixels do not fill its size changes nothing.
    const std::string before = window->PendingPhoto();
    CClipboardImage::Picture shortPicture;
    shortPicture.width = 100;
    shortPicture.height = 100;
    shortPicture.depth = 3;
    shortPicture.pixels.assign(100, 1);
    m_pGui->m_clipboard.SetPicture(shortPicture);
    testing::internal::CaptureStdout();
    window->ClipboardButton()->do_callback();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(window->PendingPhoto(), before);
}

TEST_F(MainWindowTest, ClipboardBitmapsBecomeThePhotoOrAreRefused)
{
    auto window = MakeWindow();
    // 24 bits, 3 pixels wide: rows of 9 bytes padded to 12.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(window->PhotoCommands().TakeClipboardBitmap(Bitmap(3, 2, 0, 2, 12)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const DecodedJpeg pending = DecodeJpegBytes(window->PendingPhoto());
    ASSERT_TRUE(pending.ok);
    EXPECT_EQ(pending.width, 3);
    EXPECT_EQ(pending.height, 2);
    EXPECT_EQ(window->PhotoBox()->DisplayedPicture()->w(), 3);
    const std::string before = window->PendingPhoto();

    struct Row {
        const char* label;
        std::string dib;
        const char* output;
    };
    const Row rows[] = {
        {"compressed (BI_RLE8)", Bitmap(3, 2, 1, 2, 12), "[!] Bitmap compression is different from BI_RGB\n"},
        {"more rows claimed than held", Bitmap(3, 100, 0, 2, 12), ""},
        {"rows short of their padding", Bitmap(3, 2, 0, 2, 9), ""},
        {"header cut short", Bitmap(3, 2, 0, 0, 0).substr(0, 20), ""},
    };
    for (const Row& row : rows) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(window->PhotoCommands().TakeClipboardBitmap(row.dib)) << row.label;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.output) << row.label;
        EXPECT_EQ(window->PendingPhoto(), before) << row.label;
        EXPECT_EQ(window->PhotoBox()->DisplayedPicture()->w(), 3) << row.label;
    }
}

TEST_F(MainWindowTest, ClipboardCommandConvertsABitmapAnswer)
{
    auto window = MakeWindow();
    const std::string dib = Bitmap(3, 2, 0, 2, 12);
    std::string expected, message;
    ASSERT_TRUE(CDibToJpeg::Convert(dib, expected, message));

    m_pGui->m_clipboard.SetBitmap(dib);
    testing::internal::CaptureStdout();
    window->ClipboardButton()->do_callback();
    Pump(2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[*] BITMAPINFO format is available\n");
    EXPECT_EQ(window->PendingPhoto(), expected);
    ASSERT_NE(window->PhotoBox()->DisplayedPicture(), nullptr);
    EXPECT_EQ(window->PhotoBox()->DisplayedPicture()->w(), 3);

    // A compressed bitmap is refused after the availability line; the photo stays.
    m_pGui->m_clipboard.SetBitmap(Bitmap(3, 2, 1, 2, 12));
    testing::internal::CaptureStdout();
    window->ClipboardButton()->do_callback();
    Pump(2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[*] BITMAPINFO format is available\n[!] Bitmap compression is different from BI_RGB\n");
    EXPECT_EQ(window->PendingPhoto(), expected);
}

namespace {

// xclip serving one file on the clipboard of this test's display until it is stopped.
class ClipboardOwner {
public:
    bool Start(const std::string& type, const std::string& file)
    {
        const char* argv[] = {"xclip", "-quiet", "-selection", "clipboard", "-t", type.c_str(), "-i",
                              file.c_str(), nullptr};
        // It stays in the foreground (so it can be stopped) and chats on its output.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int failed = posix_spawnp(&m_pid, "xclip", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            m_pid = 0;
            return false;
        }
        // xclip takes the selection right after it starts; give it a moment.
        for (int i = 0; i < 50; ++i)
            Fl::wait(0.02);
        return true;
    }
    ~ClipboardOwner()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = 0;
};

}  // namespace

TEST_F(MainWindowTest, ClipboardCommandReadsTheRealClipboard)
{
    if (access("/usr/bin/xclip", X_OK) != 0)
        GTEST_SKIP() << "xclip is missing";
    // The toolkit's clipboard, not the scripted one.
    CFltkClipboardImage realClipboard;
    CGuiServices::InstallForTest(nullptr, nullptr, &realClipboard, nullptr, nullptr);
    auto window = MakeWindow();

    const std::string textFile = *m_pFolder / "words.txt";
    std::ofstream(textFile) << "only words here";
    {
        ClipboardOwner owner;
        ASSERT_TRUE(owner.Start("text/plain", textFile));
        testing::internal::CaptureStdout();
        window->ClipboardButton()->do_callback();
        Pump(5);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "[!] CF_DIB is not an avialable format\n");
        EXPECT_FALSE(window->HasPendingPhoto());
    }

    const std::string png = *m_pFolder / "clip.png";
    {
        const char* argv[] = {"convert", "-size", "480x360", "gradient:green-yellow", png.c_str(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawnp(&pid, "convert", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ClipboardOwner owner;
    ASSERT_TRUE(owner.Start("image/png", png));
    testing::internal::CaptureStdout();
    window->ClipboardButton()->do_callback();
    // The picture arrives from the event loop.
    for (int i = 0; i < 300 && !window->HasPendingPhoto(); ++i)
        Fl::wait(0.01);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[*] BITMAPINFO format is available\n");
    ASSERT_TRUE(window->HasPendingPhoto());
    const DecodedJpeg pending = DecodeJpegBytes(window->PendingPhoto());
    ASSERT_TRUE(pending.ok);
    EXPECT_EQ(pending.width, 320);
    EXPECT_EQ(pending.height, 240);
}

// In a German session the photo commands speak German: the file chooser's title and filter
// names, and the alerts for a file that is no picture and for one that cannot be opened; the
// form's row of More details is labelled in German too.
TEST_F(MainWindowTest, ThePhotoCommandsSpeakTheWindowsLanguage)
{
    UseShippedLanguageFiles();
    WriteIniValue(m_pFolder->ConfigPath(), "LANG_TEXT", "quorvendal_addressbook", "deu");
    const std::string key = Seed(1)[0];
    auto window = MakeWindow();
    window->ShowRecord(key);
    window->EditButton()->do_callback();

    const std::string notes = *m_pFolder / "notes.txt";
    std::ofstream(notes) << "no picture here\n";
    m_pGui->m_fileChooser.PickNext(notes);
    window->UploadImageButton()->do_callback();
    const CScriptedFileChooser::Request& request = m_pGui->m_fileChooser.m_vRequests.back();
    EXPECT_EQ(request.title, "\xC3\x96\x66\x66nen");
    EXPECT_EQ(request.filter, "Bilder\t*.{jpg,jpeg,jpe,png,bmp}\nJPEG-Dateien\t*.{jpg,jpeg,jpe}\nPNG-Dateien\t*.png\n"
                              "BMP-Dateien\t*.bmp");
    const std::string missing = *m_pFolder / "gone.jpg";
    m_pGui->m_fileChooser.PickNext(missing);
    window->UploadImageButton()->do_callback();
    EXPECT_EQ(m_pGui->m_dialogs.m_vAlerts,
              (std::vector<std::string>{
                  CFailureText::ForAlert("Diese Datei ist kein Bild, aus dem das Foto werden kann (JPEG, PNG oder "
                                         "BMP): " + notes),
                  CFailureText::ForAlert("Die Bilddatei konnte nicht gelesen werden: " + missing +
                                         " l\xC3\xA4sst sich nicht \xC3\xB6\x66\x66nen")}));
    EXPECT_FALSE(window->HasPendingPhoto());
    const int row = RowOf(*window, "more details");
    ASSERT_GE(row, 0);
    EXPECT_STREQ(window->RecordForm()->Row(static_cast<std::uint32_t>(row))->LabelBox()->label(), "Weitere Angaben");
}
