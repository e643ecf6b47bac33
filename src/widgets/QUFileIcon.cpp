/*
 * Builds a listed document's full name and reads its thumbnail, taking the icon library's
 * "DefaultIcon" when the document yields none.
 */
#include "QUFileIcon.h"

#include "ApplicationStorage.h"
#include "FileLoader.h"
#include "IconLibrary.h"
#include "PixelBuffer.h"

QUFileIcon::QUFileIcon(QString name, QString path, long long time)
    : m_qs_Name(name), m_qs_Path(path), m_i_Time(time)
{
}

QUFileIcon::~QUFileIcon()
{
    delete m_p_Icon;
}

QString QUFileIcon::GetFullname() const
{
    if (m_qs_Path.endsWith('/'))
        return m_qs_Path + m_qs_Name;
    return m_qs_Path + "/" + m_qs_Name;
}

void QUFileIcon::LoadIcon()
{
    // Frees any earlier thumbnail so a reload replaces it; with no library the icon stays null.
    delete m_p_Icon;
    FileLoader loader(nullptr);
    m_p_Icon = loader.GetIconforFile(GetFullname());
    if (!m_p_Icon && g_Application && g_Application->m_p_IconLibrary)
        m_p_Icon = g_Application->m_p_IconLibrary->GetIcon("DefaultIcon");
}
