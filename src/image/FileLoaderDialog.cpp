// The file dialog's rules, and the small path operations beside it.
#include "FileLoader.h"

#include "ApplicationStorage.h"
#include "BaseData.h"
#include "FileDialogService.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <sys/stat.h>
#include <utility>

namespace {

// The one dialog service shared by every FileLoader; it stays null until the program installs one,
// and AskForFilename then returns an empty name.
FileDialogService* s_p_FileDialogService = nullptr;

// ExtensionForFilter compares these texts whole, so the dialog must hand the chosen filter back
// unchanged, trailing space included.
const char* const FilterJpeg = "Jpeg (*.jpg )";
const char* const FilterPng = "Png (*.png )";
const char* const FilterTiff = "Tiff (*.tif )";
const char* const FilterBmp = "True Color Bmp (*.bmp )";
const char* const FilterTessel = "Tessel (*.tessel )";
const char* const FilterImages = "Images (*.jpg *.gif *.tif *.png *.bmp *.tessel)";

} // namespace

FileDialogService* FileLoader::SetFileDialogService(FileDialogService* service)
{
    return std::exchange(s_p_FileDialogService, service);
}

FileDialogService* FileLoader::GetFileDialogService()
{
    return s_p_FileDialogService;
}

// Only the four formats a save offers get a filter; "bmp", "gif" or an empty extension give an
// empty string, which callers read as "not a format we save".
QString FileLoader::FilterForExtension(QString extension)
{
    if (extension == "jpg")
        return FilterJpeg;
    if (extension == "tif")
        return FilterTiff;
    if (extension == "png")
        return FilterPng;
    if (extension == "tessel")
        return FilterTessel;
    return QString();
}

// Any unmatched text, the combined Images filter or an empty one included, falls back to the
// document format.
QString FileLoader::ExtensionForFilter(QString filter)
{
    if (filter == FilterJpeg)
        return "jpg";
    if (filter == FilterTiff)
        return "tif";
    if (filter == FilterPng)
        return "png";
    if (filter == FilterBmp)
        return "bmp";
    return "tessel";
}

FileDialogRequest FileLoader::MakeDialogRequest(bool load, QString suggested, QString lastDirectory,
                                                QString imageDirectory)
{
    FileDialogRequest request;
    request.m_b_Load = load;
    // The directory of the last accepted load wins over the configured image directory.
    QString directory = !lastDirectory.isEmpty() ? lastDirectory : imageDirectory;
    if (load) {
        request.m_qs_Caption = QCoreApplication::translate("FileLoader", "Tessel: Load a File");
        request.m_qsl_Filters << FilterJpeg << FilterPng << FilterTiff << FilterBmp << FilterTessel << FilterImages;
        request.m_qs_Directory = directory;
    } else {
        request.m_qs_Caption = QCoreApplication::translate("FileLoader", "Tessel: Save a File");
        request.m_qsl_Filters << FilterJpeg << FilterPng << FilterTiff << FilterTessel;
        // With a suggestion no directory is set; the name is offered without its extension, so
        // "work1.png" is shown as "work1".
        if (suggested.isEmpty()) {
            request.m_qs_Directory = directory;
        } else {
            QString extension = GetExtension(suggested);
            request.m_qs_SelectedName =
                extension.isEmpty() ? suggested : suggested.left(suggested.length() - extension.length() - 1);
        }
    }
    // Each added filter became the current one, so the last one is current
    // unless the suggestion's extension picks another.
    request.m_qs_SelectedFilter = request.m_qsl_Filters.last();
    // For a save, "pic.jpg" selects the Jpeg filter, while "pic.gif" finds none and keeps the last
    // filter, Tessel.
    if (!load) {
        QString filter = FilterForExtension(GetExtension(suggested));
        if (!filter.isEmpty())
            request.m_qs_SelectedFilter = filter;
    }
    return request;
}

QString FileLoader::FinishDialog(bool load, const FileDialogAnswer& answer, QString& lastDirectory)
{
    // A dismissed dialog gives an empty name and leaves lastDirectory as it was.
    if (!answer.m_b_Accepted)
        return QString();
    QString file = answer.m_qs_File;
    if (load) {
        // Only loads record the directory; a save never changes it.
        lastDirectory = answer.m_qs_Directory;
        return file;
    }
    // A typed extension of a format Tessel writes chooses that format; only
    // a name without one gets the filter's, so that "work1.png" under the
    // document filter is a picture, not "work1.png.tessel".
    const QString typed = GetExtension(file);
    if (!FilterForExtension(typed).isEmpty())
        return file;
    QString wanted = ExtensionForFilter(answer.m_qs_Filter);
    // "work1" under the Png filter becomes "work1.png"; "work1.gif" becomes "work1.gif.png";
    // "x.bmp" under the Bmp filter stays as typed.
    if (typed != wanted)
        file += "." + wanted;
    return file;
}

QString FileLoader::AskForFilename(bool load, QString suggested)
{
    if (!s_p_FileDialogService) {
        fprintf(stderr, "FileLoader: no file dialog available");
        return QString();
    }
    // Without the global application nothing is remembered between calls.
    QString lastDirectory = g_Application ? g_Application->m_qs_LastImageDirectory : QString();
    FileDialogRequest request = MakeDialogRequest(load, suggested, lastDirectory, GetImageFileDirectory());
    FileDialogAnswer answer = s_p_FileDialogService->Run(m_p_Parent, this, request);
    QString result = FinishDialog(load, answer, lastDirectory);
    // Written back only for an accepted load, the one case where FinishDialog changes the local
    // copy.
    if (load && answer.m_b_Accepted && g_Application)
        g_Application->m_qs_LastImageDirectory = lastDirectory;
    return result;
}

QString FileLoader::GetImageFileDirectory()
{
    QString directory;
    if (g_Application && g_Application->m_p_BaseData)
        g_Application->m_p_BaseData->GetValue("ImageFileDirectory", directory);
    return directory;
}

QString FileLoader::GetPureName(QString path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole path.
    QString name = path.mid(path.lastIndexOf('/') + 1);
    int dot = name.lastIndexOf('.');
    // A dot at position 0 is not an extension: ".profile" stays whole, while "a.b.png" becomes
    // "a.b".
    if (dot >= 1)
        name.truncate(dot);
    return name;
}

int FileLoader::MakeDirectory(QString path)
{
    QByteArray name = QFile::encodeName(path);
    // The 0777 mode is narrowed by the process umask; a directory that already exists also gives
    // -1.
    return mkdir(name.constData(), 0777) == 0 ? 0 : -1;
}
