// The document structure "PixelBuffer": size and depth as values, the pixels
// as one TIFF entry, each mask as a nested structure of the same kind.
#include "PixelBuffer.h"

#include "FileLoader.h"
#include "NumberText.h"
#include "PixelPlane.h"
#include "TesselFileWriter.h"


namespace {

// Documents come from outside. The program writes masks two levels deep at
// most; anything deeper is skipped, so a small document cannot make the
// reader allocate a chain of full-size masks or run it out of stack.
int s_i_ReadNesting = 0;

struct NestingGuard
{
    NestingGuard() { s_i_ReadNesting++; }
    ~NestingGuard() { s_i_ReadNesting--; }
};

// A mask read from a document is kept only when it fits its owner: the
// selection and safety masks 1 bit deep, the used-pixel mask 1 or 32, all of
// the owner's size (code that walks masks by raw index relies on it).
bool Fits(PixelBuffer* mask, PixelBuffer* owner, bool usedPixelMask)
{
    if (!mask->IsValid() || mask->GetWidth() != owner->GetWidth() || mask->GetHeight() != owner->GetHeight())
        return false;
    return mask->GetDepth() == 1 || (usedPixelMask && mask->GetDepth() == 32);
}

} // namespace

int PixelBuffer::WriteFile(TesselFileWriter* writer, QString name)
{
    int result = writer->StartStructure(name, "PixelBuffer") == 0 ? 0 : -1;
    writer->AddValue("Width", m_i_Width);
    writer->AddValue("Height", m_i_Height);
    writer->AddValue("Depth", m_i_Depth);
    // The name is taken before the masks write theirs, so entries are
    // numbered depth first.
    const QString entry = writer->GetNextEntryName();
    writer->AddValue("Filename", entry);
    // Made in memory and handed to the writer, which packs it at its close.
    FileLoader loader(nullptr);
    QByteArray tiff;
    if (entry.isEmpty() || loader.EncodeTiff(this, tiff) != 0 || writer->PutEntry(entry, tiff, true) != 0) {
        writer->NoteFailure(loader.GetSaveFailureText());
        result = -1;
    }
    if (m_p_SelectionMask && m_p_SelectionMask->WriteFile(writer, "SelectionMask") != 0)
        result = -1;
    writer->AddValue("UseSelectionMask", m_b_SelectionMaskActive ? 1 : 0);
    if (m_p_SafetyMask && m_p_SafetyMask->WriteFile(writer, "SafetyMask") != 0)
        result = -1;
    writer->AddValue("UseSafetyMask", m_b_SafetyMaskActive ? 1 : 0);
    if (m_p_UsedPixelMask && m_p_UsedPixelMask->WriteFile(writer, "UsedPixelMask") != 0)
        result = -1;
    if (writer->FinishStructure() != 0)
        result = -1;
    return result;
}

PixelBuffer::PixelBuffer(TesselFileWriter* writer)
    : m_b_SelectionMaskActive(false), m_p_SelectionMask(nullptr), m_b_SafetyMaskActive(false),
      m_p_SafetyMask(nullptr), m_b_Valid(false), m_uc_Data(nullptr), m_i_DataSize(0), m_i_Depth(0), m_i_Width(0),
      m_i_Height(0), m_p_UsedPixelMask(nullptr)
{
    NestingGuard guard;
    if (s_i_ReadNesting > MaxDocumentNesting) {
        writer->SkipStructure();
        return;
    }
    int width = -1, height = -1, depth = -1;
    QString path;
    writer->ReadStructure(
        [&](const QString& key, const QString& value) {
            if (key == "Width") {
                width = NumberText::ToInt(value);
            } else if (key == "Height") {
                height = NumberText::ToInt(value);
            } else if (key == "Depth") {
                depth = NumberText::ToInt(value);
            } else if (key == "UseSelectionMask") {
                m_b_SelectionMaskActive = NumberText::ToInt(value) != 0;
            } else if (key == "UseSafetyMask") {
                m_b_SafetyMaskActive = NumberText::ToInt(value) != 0;
            } else if (key == "Filename") {
                // Only a plain entry name of the document; anything else would
                // name a file outside it.
                if (TesselFileWriter::IsEntryName(value))
                    path = writer->GetPathFilename(value);
            }
        },
        [&](const QString& key, const QString& type) {
            PixelBuffer** mask = nullptr;
            if (type == "PixelBuffer") {
                if (key == "SelectionMask")
                    mask = &m_p_SelectionMask;
                else if (key == "SafetyMask")
                    mask = &m_p_SafetyMask;
                else if (key == "UsedPixelMask")
                    mask = &m_p_UsedPixelMask;
            }
            if (!mask)
                return false;
            delete *mask;
            *mask = new PixelBuffer(writer);
            return true;
        });

    // The declared size is taken only when the entry holds a picture of it,
    // so a one-pixel entry cannot make the reader allocate a huge one.
    if (width > 0 && height > 0 && depth > 0 && !path.isEmpty() && FileLoader::IsImageSizeAllowed(width, height)
        && FileLoader::TiffEntryFits(path, width, height, depth)) {
        AllocBuffer(width, height, depth, true);
        FileLoader loader(nullptr);
        if (m_b_Valid && loader.LoadFileTiff(path, this) != 0) {
            // An entry that is missing (refused at unpacking), unreadable or
            // of another size or depth gives no image, not a black one.
            PixelPlane::FreePixels(m_uc_Data);
            m_uc_Data = nullptr;
            m_i_Width = m_i_Height = m_i_DataSize = 0;
            m_b_Valid = false;
        }
    }

    PixelBuffer** masks[3] = {&m_p_SelectionMask, &m_p_SafetyMask, &m_p_UsedPixelMask};
    for (int i = 0; i < 3; i++) {
        PixelBuffer*& mask = *masks[i];
        if (mask && !Fits(mask, this, i == 2)) {
            delete mask;
            mask = nullptr;
        }
    }
}
