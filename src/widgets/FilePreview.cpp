/*
 * Turns the loader's thumbnail of a highlighted file into a label picture fitted to the pane, or
 * into a text note when there is none. ShowPreview takes ownership of the loader's result. It
 * compares the JPEG scan-refusal count from before and after loading to tell a refused file from
 * one with no thumbnail.
 */
#include "FilePreview.h"

#include "FileLoader.h"
#include "JpegRules.h"
#include "PixelBuffer.h"

#include <QImage>

#include <memory>

FilePreview::FilePreview(QWidget* parent, FileLoader* loader) : QLabel(parent), m_p_Loader(loader)
{
    setAlignment(Qt::AlignCenter);
    // A refusal's reason is longer than the pane is wide.
    setWordWrap(true);
}

void FilePreview::previewUrl(const QUrl& url)
{
    ShowPreview(url.path());
}

void FilePreview::ShowPreview(const QString& path)
{
    // Read before loading, so a different count afterwards means this load was refused.
    const unsigned int scanRefusals = JpegRules::GetScanRefusals();
    std::unique_ptr<PixelBuffer> icon(m_p_Loader && !path.isEmpty() ? m_p_Loader->GetIconforFile(path) : nullptr);
    if (!icon || icon->GetWidth() <= 0 || icon->GetHeight() <= 0 || width() <= 0 || height() <= 0) {
        m_Pixmap = QPixmap();
        // A file refused for its scans is said so: it would not open either.
        setText(JpegRules::GetScanRefusals() != scanRefusals
                    ? tr("No Preview: more JPEG scans than Tessel decodes for a picture of this size")
                    : tr("No Preview available"));
        return;
    }
    // Fitted to the pane with its aspect kept, by nearest-pixel sampling.
    float fx = (float)icon->GetWidth() / (float)width();
    float fy = (float)icon->GetHeight() / (float)height();
    // The larger ratio makes both sides fit: 320 by 200 into a 160 by 160 pane gives f = 2 and 160
    // by 100. An f below 1 enlarges.
    float f = fx > fy ? fx : fy;
    int shownWidth = (int)(icon->GetWidth() / f);
    int shownHeight = (int)(icon->GetHeight() / f);
    // A very thin icon can round one side down to 0.
    if (shownWidth < 1 || shownHeight < 1) {
        setText(tr("No Preview available"));
        return;
    }
    QImage image(shownWidth, shownHeight, QImage::Format_RGB32);
    float sourceY = 0.0f;
    for (int y = 0; y < shownHeight; y++, sourceY += f) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        float sourceX = 0.0f;
        for (int x = 0; x < shownWidth; x++, sourceX += f)
            row[x] = 0xFF000000u | icon->Get((int)sourceX, (int)sourceY);
    }
    m_Pixmap = QPixmap::fromImage(image, Qt::ColorOnly);
    setPixmap(m_Pixmap);
}
