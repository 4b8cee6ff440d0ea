#include "MainWindowTestSupport.h"

#include "../../form/CWidgetScroll.h"
#include "../../foundation/CAppFolder.h"
#include "../../platform/CPlatformGuid.h"

#include <FL/Fl.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Window.H>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {
// Users of the tests in this binary; each test takes the next.
std::uint64_t g_nNextUser = 7100;
}  // namespace

void MainWindowTest::SetUp()
{
    CGatewayProcess& gateway = CGatewayProcess::Shared();
    ASSERT_TRUE(gateway.IsRunning()) << gateway.Error();
    m_pFolder.reset(new CTestAppFolder());
    m_pFolder->WriteClientConfig(gateway.BaseUrl());
    std::error_code ec;
    std::filesystem::copy(std::string(CVX_BINARY_DIR) + "/bin/images", *m_pFolder / "images",
                          std::filesystem::copy_options::recursive, ec);
    m_pGui.reset(new CScriptedGuiServices());
    m_nUserId = ++g_nNextUser;
}

void MainWindowTest::TearDown()
{
    Pump(2);
    m_pGui.reset();
    m_pFolder.reset();
}

AddressRecord MainWindowTest::MakeRecord(const std::string& firstName, const std::string& city,
                                         std::uint64_t owner)
{
    AddressRecord record;
    record.CLSID = CPlatformGuid::NewGuidText();
    record.user_id = owner;
    record.firstName = firstName;
    record.lastName = "Tester";
    record.city = city;
    record.birthday = "1990-07-14 08:30:00";
    record.email = firstName + "@example.com";
    return record;
}

std::string MainWindowTest::SeedOne(const AddressRecord& record)
{
    CAutoCode_User layer;
    std::string message;
    EXPECT_TRUE(layer.InsertRecord(record, &message)) << message;
    return record.CLSID;
}

std::vector<std::string> MainWindowTest::Seed(int count, const std::string& prefix)
{
    CAutoCode_User layer;
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%02d", prefix.c_str(), i);
        AddressRecord record = MakeRecord(name, "Lyon", m_nUserId);
        std::string message;
        EXPECT_TRUE(layer.InsertRecord(record, &message)) << message;
        keys.push_back(record.CLSID);
    }
    return keys;
}

bool MainWindowTest::FetchRecord(const std::string& clsid, AddressRecord& record)
{
    CAutoCode_User layer;
    RecordMap records;
    if (!layer.FindRecords("CLSID", clsid, "=", &records) || records.empty())
        return false;
    record = records.begin()->second;
    return true;
}

std::vector<AddressRecord> MainWindowTest::RecordsOfUser()
{
    CAutoCode_User layer;
    RecordMap records;
    layer.FindRecords("user_id", std::to_string(CAppFolder::UserIdNumber(m_nUserId)), "=", &records);
    std::vector<AddressRecord> out;
    for (const auto& entry : records)
        out.push_back(entry.second);
    return out;
}

std::unique_ptr<Cquorvendal_addressbook_GUI> MainWindowTest::MakeWindow()
{
    std::unique_ptr<Cquorvendal_addressbook_GUI> window(
        new Cquorvendal_addressbook_GUI("Corvinadex test", m_nUserId));
    Pump();
    return window;
}

void MainWindowTest::UsePageSize(Cquorvendal_addressbook_GUI& window, int size)
{
    const std::vector<std::uint16_t>& sizes = window.PageSizes();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] == size) {
            window.RecordsChoice()->value(static_cast<int>(i));
            window.RecordsChoice()->do_callback();
            return;
        }
    }
    ADD_FAILURE() << "no page size " << size;
}

void MainWindowTest::Pump(int rounds)
{
    for (int i = 0; i < rounds; ++i)
        Fl::wait(0.01);
}

void MainWindowTest::PressKey(Fl_Window& window, int key, const char* text, int state)
{
    Fl::e_keysym = key;
    Fl::e_text = const_cast<char*>(text);
    Fl::e_length = static_cast<int>(std::strlen(text));
    Fl::e_state = state;
    Fl::handle(FL_KEYBOARD, &window);
    Fl::e_state = 0;
    Fl::check();
}

void MainWindowTest::TypeText(Fl_Window& window, const std::string& text)
{
    for (char c : text) {
        const char letter[2] = {c, 0};
        // The toolkit reports letter keys in lower case, the text as typed.
        PressKey(window, std::tolower(static_cast<unsigned char>(c)), letter, std::isupper(static_cast<unsigned char>(c)) ? FL_SHIFT : 0);
    }
}

int MainWindowTest::FieldEntryFor(const Cquorvendal_addressbook_GUI& window, Fl_Choice* choice,
                                  const std::string& column)
{
    for (int entry = 1; entry < choice->size() - 1; ++entry)
        if (CFltfDBUtil::FieldChoiceColumn(*window.RecordForm(), entry) == column)
            return entry;
    return -1;
}

int MainWindowTest::RowOf(const Cquorvendal_addressbook_GUI& window, const std::string& column)
{
    CWidgetScroll* form = window.RecordForm();
    for (std::uint32_t i = 0; i < form->GetRowCount(); ++i)
        if (form->GetColumnName(i) == column)
            return static_cast<int>(i);
    return -1;
}

void MainWindowTest::SetRow(Cquorvendal_addressbook_GUI& window, const std::string& column, const std::string& value)
{
    const int row = RowOf(window, column);
    ASSERT_GE(row, 0) << column;
    window.RecordForm()->SetValue(static_cast<std::uint32_t>(row), value);
}

std::string MainWindowTest::RowValue(const Cquorvendal_addressbook_GUI& window, const std::string& column)
{
    const int row = RowOf(window, column);
    return row < 0 ? std::string("<no row>") : window.RecordForm()->GetValue(static_cast<std::uint32_t>(row));
}

void MainWindowTest::UseShippedLanguageFiles()
{
    std::error_code ec;
    std::filesystem::copy(std::string(CVX_BINARY_DIR) + "/bin/data/quorvendal_addressbook",
                          *m_pFolder / "quorvendal_addressbook",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          ec);
    ASSERT_FALSE(ec) << ec.message();
}

std::string MainWindowTest::MakeJpegFile(int width, int height, const std::string& name)
{
    const std::string path = *m_pFolder / name;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // A gradient, so the picture has content a re-encoding changes.
    const std::string source = "gradient:red-blue";
    const char* argv[] = {"convert", "-size", size.c_str(), source.c_str(), path.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "convert", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return std::string();
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::string();
    return path;
}

std::string MainWindowTest::ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream out;
    out << file.rdbuf();
    return out.str();
}
