// The file dialog's rules without a display: what the dialog is asked, what
// becomes of its answer, the remembered directory, and the name helpers.
#include "FileLoader.h"
#include "ApplicationStorage.h"
#include "BaseData.h"
#include "FileDialogService.h"
#include "ImageFileFixtures.h"
#include "ScopedSetting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Filters are compared as whole strings, so each keeps the loader's exact spelling, including the
// space before the closing parenthesis; Images also lists gif, which has no filter of its own.
const char* const Jpeg = "Jpeg (*.jpg )";
const char* const Png = "Png (*.png )";
const char* const Tiff = "Tiff (*.tif )";
const char* const Bmp = "True Color Bmp (*.bmp )";
const char* const Tessel = "Tessel (*.tessel )";
const char* const Images = "Images (*.jpg *.gif *.tif *.png *.bmp *.tessel)";

TEST(FileLoaderDialogTest, OpenDialogOffersSixFiltersAndStartsWhereItLastWas)
{
    // On opening, the suggested name is ignored: no name is preselected and the Images filter is.
    FileDialogRequest request = FileLoader::MakeDialogRequest(true, "/ignored/x.jpg", "", "");
    EXPECT_TRUE(request.m_b_Load);
    EXPECT_EQ(request.m_qs_Caption, QString("Tessel: Load a File"));
    EXPECT_EQ(request.m_qsl_Filters, QStringList({Jpeg, Png, Tiff, Bmp, Tessel, Images}));
    EXPECT_EQ(request.m_qs_SelectedFilter, QString(Images));
    EXPECT_EQ(request.m_qs_SelectedName, QString());

    // The start directory is the last one used when there is one, else the stored setting, else
    // empty; last "/data/img" with setting "/pictures" gives "/data/img".
    const struct { const char* last; const char* setting; const char* directory; } cases[] = {
        {"", "", ""}, {"", "/pictures", "/pictures"}, {"/data/img", "/pictures", "/data/img"}, {"/data/img", "", "/data/img"}};
    for (const auto& c : cases)
        EXPECT_EQ(FileLoader::MakeDialogRequest(true, "", c.last, c.setting).m_qs_Directory, QString(c.directory));
}

TEST(FileLoaderDialogTest, SaveDialogPreselectsNameAndFilterFromTheSuggestion)
{
    // The suggestion loses its extension and that extension picks the filter in any case, so
    // "photo.JPG" gives Jpeg; gif, tessel and no extension all fall back to Tessel. A suggested
    // name leaves the directory empty, and an empty suggestion starts in the last directory, never
    // in the setting.
    const struct { const char* suggested; const char* name; const char* filter; const char* directory; } cases[] = {
        {"/pics/holiday.tif", "/pics/holiday", Tiff, ""},
        {"/pics/scan.gif", "/pics/scan", Tessel, ""},
        {"photo.JPG", "photo", Jpeg, ""},
        {"/a/doc.tessel", "/a/doc", Tessel, ""},
        {"/a/b.png", "/a/b", Png, ""},
        {"noext", "noext", Tessel, ""},
        {"", "", Tessel, "/last"},
    };
    for (const auto& c : cases) {
        FileDialogRequest request = FileLoader::MakeDialogRequest(false, c.suggested, "/last", "/setting");
        SCOPED_TRACE(c.suggested);
        EXPECT_FALSE(request.m_b_Load);
        EXPECT_EQ(request.m_qs_Caption, QString("Tessel: Save a File"));
        // Saving offers four filters, without Bmp or Images.
        EXPECT_EQ(request.m_qsl_Filters, QStringList({Jpeg, Png, Tiff, Tessel}));
        EXPECT_EQ(request.m_qs_SelectedName, QString(c.name));
        EXPECT_EQ(request.m_qs_SelectedFilter, QString(c.filter));
        EXPECT_EQ(request.m_qs_Directory, QString(c.directory));
    }
}

// A typed extension of a format Tessel writes chooses the format; any other
// name gets the filter's extension.
TEST(FileLoaderDialogTest, SavedNamesKeepAWrittenExtensionOrGetTheFilters)
{
    // Each answer carries a directory other than the remembered one, so the check after each call
    // shows that saving never updates it.
    const struct { const char* file; const char* filter; const char* result; } cases[] = {
        {"/pics/holiday.tif", Tiff, "/pics/holiday.tif"},
        {"/pics/scan", Tessel, "/pics/scan.tessel"},
        {"work1.png", Tessel, "work1.png"},
        {"big.tessel", Tiff, "big.tessel"},
        {"photo.png", Jpeg, "photo.png"},
        {"photo.jpg", Png, "photo.jpg"},
        {"photo.JPG", Jpeg, "photo.JPG"},
        {"photo.PNG", Tessel, "photo.PNG"},
        {"photo", Bmp, "photo.bmp"},
        {"photo.png", Png, "photo.png"},
        {"photo.png", "Something else", "photo.png"},
        // Extensions Tessel reads or knows but does not write, and dots
        // that are no extension, are part of the name.
        {"photo.gif", Png, "photo.gif.png"},
        {"photo.bmp", Jpeg, "photo.bmp.jpg"},
        {"photo.jpeg", Jpeg, "photo.jpeg.jpg"},
        {"v1.2", Tiff, "v1.2.tif"},
        {"/a.b/notes", Tessel, "/a.b/notes.tessel"},
        {".png", Tessel, ".png.tessel"},
    };
    for (const auto& c : cases) {
        FileDialogAnswer answer;
        answer.m_b_Accepted = true;
        answer.m_qs_File = c.file;
        answer.m_qs_Filter = c.filter;
        answer.m_qs_Directory = "/elsewhere";
        QString last = "/kept";
        EXPECT_EQ(FileLoader::FinishDialog(false, answer, last), QString(c.result)) << c.file;
        EXPECT_EQ(last, QString("/kept"));
    }
    // A default answer is not accepted: load and save both return an empty name and leave the
    // remembered directory alone.
    FileDialogAnswer dismissed;
    QString last = "/kept";
    EXPECT_EQ(FileLoader::FinishDialog(false, dismissed, last), QString());
    EXPECT_EQ(FileLoader::FinishDialog(true, dismissed, last), QString());
    EXPECT_EQ(last, QString("/kept"));
}

// A dialog that answers as told and remembers what it was asked.
class DialogDouble : public FileDialogService
{
public:
    // Records every request so a test can check the directory it was given, and returns whatever
    // m_Answer holds at that moment.
    FileDialogAnswer Run(QWidget*, FileLoader*, const FileDialogRequest& request) override
    {
        m_Requests.push_back(request);
        return m_Answer;
    }
    std::vector<FileDialogRequest> m_Requests;
    FileDialogAnswer m_Answer;
};

TEST(FileLoaderDialogTest, OnlyOpeningMovesTheRememberedDirectory)
{
    QTemporaryDir dir;
    // The settings live in a file inside the temporary directory, and the storage is g_Application
    // only for the scope of this test.
    ApplicationStorage storage;
    BaseData settings(dir.path() + "/settings.rc");
    settings.SetValue("ImageFileDirectory", QString("/pictures"));
    storage.m_p_BaseData = &settings;
    ScopedSetting<ApplicationStorage*> installed(g_Application, &storage);
    DialogDouble dialog;
    // Held in an optional so the dialog can be uninstalled partway through, restoring the previous
    // service before a null one is set.
    std::optional<ScopedSetting<FileDialogService*>> dialogInstalled(std::in_place, FileLoader::SetFileDialogService,
                                                                     &dialog);
    FileLoader loader(nullptr);

    EXPECT_EQ(loader.GetImageFileDirectory(), QString("/pictures"));
    dialog.m_Answer = FileDialogAnswer{true, "/data/img/a.png", Images, "/data/img"};
    // Nothing is remembered yet, so the first dialog opens at the setting; accepting the load then
    // stores the answer's directory.
    EXPECT_EQ(loader.AskForFilename(true, ""), QString("/data/img/a.png"));
    EXPECT_EQ(dialog.m_Requests.back().m_qs_Directory, QString("/pictures"));
    EXPECT_EQ(storage.m_qs_LastImageDirectory, QString("/data/img"));

    dialog.m_Answer = FileDialogAnswer{true, "/out/b", Png, "/out"};
    // The save gets ".png" from the Png filter and opens where the load left off, but does not
    // move the remembered directory to "/out".
    EXPECT_EQ(loader.AskForFilename(false, ""), QString("/out/b.png"));
    EXPECT_EQ(dialog.m_Requests.back().m_qs_Directory, QString("/data/img"));
    EXPECT_EQ(storage.m_qs_LastImageDirectory, QString("/data/img"));

    // A cancelled load returns nothing and keeps "/data/img", where the next dialog starts again.
    dialog.m_Answer = FileDialogAnswer{false, "/else/c.png", Images, "/else"};
    EXPECT_EQ(loader.AskForFilename(true, ""), QString());
    EXPECT_EQ(storage.m_qs_LastImageDirectory, QString("/data/img"));
    EXPECT_EQ(loader.AskForFilename(true, ""), QString());
    EXPECT_EQ(dialog.m_Requests.back().m_qs_Directory, QString("/data/img"));

    // Without a dialog there is nothing to choose.
    dialogInstalled.reset();
    ScopedSetting<FileDialogService*> noDialog(FileLoader::SetFileDialogService, nullptr);
    // With no service installed there is no name, and with no application storage the setting
    // reads as empty.
    EXPECT_EQ(loader.AskForFilename(true, ""), QString());
    ScopedSetting<ApplicationStorage*> noApplication(g_Application, nullptr);
    EXPECT_EQ(loader.GetImageFileDirectory(), QString());
}

TEST(FileLoaderDialogTest, PureNameDropsDirectoryAndExtension)
{
    // Only the text after the last slash counts and only its last dot ends the name; a leading dot
    // is kept, a trailing slash gives an empty name and a dot in a directory is ignored.
    const struct { const char* path; const char* name; } cases[] = {
        {"/a/b/photo.final.jpg", "photo.final"}, {"/a/b/.profile", ".profile"}, {"noext", "noext"},
        {"/a/b/", ""}, {"/a.b/c", "c"}, {"x.tessel", "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileLoader::GetPureName(c.path), QString(c.name)) << c.path;
}

TEST(FileLoaderDialogTest, MakeDirectoryCreatesOnlyWhatIsMissing)
{
    QTemporaryDir dir;
    QString path = dir.path() + "/new";
    // Returns 0 when it creates the directory and -1 when it already exists or a parent is
    // missing, so parents are not created.
    EXPECT_EQ(FileLoader::MakeDirectory(path), 0);
    EXPECT_TRUE(QDir(path).exists());
    EXPECT_EQ(FileLoader::MakeDirectory(path), -1);
    EXPECT_EQ(FileLoader::MakeDirectory(dir.path() + "/missing/deeper"), -1);
}

} // namespace
