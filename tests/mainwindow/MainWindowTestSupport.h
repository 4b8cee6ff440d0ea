// The fixture of the main-window tests: a real gateway (one per test binary, with its own
// database server), a temporary application folder whose AppConfig.ini points at it and
// which holds the toolbar pictures, scripted GUI services, and a user id of the test's own
// so the records one test seeds are invisible to the others.
#pragma once
#include "../../mainwindow/Cquorvendal_addressbook_GUI.h"
#include "../../records/CAutoCode_User.h"

#include "CGatewayProcess.h"
#include "CScriptedGuiServices.h"
#include "CTestAppFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Fl_Choice;
class Fl_Window;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A record of this test's user; `city` and `firstName` vary, the rest is fixed.
    static AddressRecord MakeRecord(const std::string& firstName, const std::string& city,
                                    std::uint64_t owner);
    // Inserts records straight through a record layer of its own; returns their keys.
    std::vector<std::string> Seed(int count, const std::string& prefix = "Person");
    std::string SeedOne(const AddressRecord& record);
    // The records of this test's user, by CLSID lookup or by owner.
    bool FetchRecord(const std::string& clsid, AddressRecord& record);
    std::vector<AddressRecord> RecordsOfUser();

    std::unique_ptr<Cquorvendal_addressbook_GUI> MakeWindow();
    // Chooses pages of `size` records in the Records choice (0: all), as the user does.
    static void UsePageSize(Cquorvendal_addressbook_GUI& window, int size);
    // Lets the toolkit map and draw.
    static void Pump(int rounds = 10);
    // One key as the toolkit delivers it to the window (FL_Escape, "\033"), with the
    // modifier keys of `state` (FL_CTRL, FL_SHIFT) held.
    static void PressKey(Fl_Window& window, int key, const char* text, int state = 0);
    // Types `text` (ASCII) key by key into whatever has the keyboard focus.
    static void TypeText(Fl_Window& window, const std::string& text);
    // The entry of a Field choice that stands for `column` (-1 when there is none).
    static int FieldEntryFor(const Cquorvendal_addressbook_GUI& window, Fl_Choice* choice,
                             const std::string& column);
    // The form row of `column` (-1 when there is none).
    static int RowOf(const Cquorvendal_addressbook_GUI& window, const std::string& column);
    static void SetRow(Cquorvendal_addressbook_GUI& window, const std::string& column, const std::string& value);
    static std::string RowValue(const Cquorvendal_addressbook_GUI& window, const std::string& column);
    // Puts the language files the gateway ships (English, German, Russian) into the
    // application folder, as a Language Update does.
    void UseShippedLanguageFiles();
    // Makes a JPEG file of that size with ImageMagick; false when it is missing.
    std::string MakeJpegFile(int width, int height, const std::string& name);
    static std::string ReadFile(const std::string& path);

    std::unique_ptr<CTestAppFolder> m_pFolder;
    std::unique_ptr<CScriptedGuiServices> m_pGui;
    std::uint64_t m_nUserId = 0;
};
