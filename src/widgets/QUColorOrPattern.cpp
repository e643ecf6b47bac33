#include "QUColorOrPattern.h"

#include <QCheckBox>
#include <QHBoxLayout>

#include <algorithm>
#include <memory>

#include "NumberText.h"
#include "PixelBuffer.h"
#include "QUColorDragWidget.h"
#include "QUImageDragLabel.h"
#include "QtUtilLine.h"
#include "TesselFileWriter.h"

namespace {
// A copy worth keeping as a pattern: an image with pixels, or null.
PixelBuffer* PatternCopy(PixelBuffer* image)
{
    if (!image || !image->IsValid() || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return nullptr;
    auto copy = std::make_unique<PixelBuffer>(image);
    return copy->IsValid() ? copy.release() : nullptr;
}
} // namespace

QUColorOrPattern::QUColorOrPattern(QWidget* parent, GlobalStorage* storage, QWidget* selectBox)
    : QWidget(parent), m_p_GlobalStorage(storage), m_p_ColorSelectBox(selectBox)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    m_p_ColorBox = new QCheckBox(tr("Color"), this);
    layout->addWidget(m_p_ColorBox);
    m_p_ColorSwatch = new QUColorDragWidget(this, selectBox ? 7 : 3, storage, 64, 64, selectBox);
    m_p_ColorSwatch->SetColor(0);
    layout->addWidget(m_p_ColorSwatch);
    layout->addWidget(new QtUtilLine(false, true, this));

    m_p_PatternBox = new QCheckBox(tr("Pattern"), this);
    layout->addWidget(m_p_PatternBox);
    m_p_PatternSwatch = new QUImageDragLabel(this, 3, storage, 64, 64);
    layout->addWidget(m_p_PatternSwatch);
    layout->addWidget(new QtUtilLine(false, true, this));

    m_p_MotiveBox = new QCheckBox(tr("Motive"), this);
    layout->addWidget(m_p_MotiveBox);

    connect(m_p_ColorBox, &QCheckBox::toggled, this, &QUColorOrPattern::ColorToggled);
    connect(m_p_ColorSwatch, &QUColorDragWidget::ColorChanged, this, &QUColorOrPattern::InternalColorChanged);
    connect(m_p_PatternSwatch, &QUImageDragLabel::ImageDropped, this, &QUColorOrPattern::InternalImageDropped);
    connect(m_p_PatternBox, &QCheckBox::toggled, this, &QUColorOrPattern::PatternToggled);
    connect(m_p_MotiveBox, &QCheckBox::toggled, this, &QUColorOrPattern::MotiveToggled);

    m_i_Mode = 0;
    m_i_Guard = 1;
    m_p_ColorBox->setChecked(true);
    m_i_Guard = 0;
}

QUColorOrPattern::~QUColorOrPattern()
{
    // The swatch only shows the pattern; it must not keep pointing at it.
    m_p_PatternSwatch->SetPixelBuffer(nullptr);
    delete m_p_Pattern;
}

void QUColorOrPattern::SetColor(Pixel color)
{
    m_px_Color = color;
    m_p_ColorSwatch->SetColor(color);
}

void QUColorOrPattern::ReplacePattern(PixelBuffer* pattern)
{
    m_p_PatternSwatch->SetPixelBuffer(pattern);
    delete m_p_Pattern;
    m_p_Pattern = pattern;
}

void QUColorOrPattern::SetPattern(PixelBuffer* image)
{
    ReplacePattern(PatternCopy(image));
}

void QUColorOrPattern::SetColorActive(bool on)
{
    // The colour box is off whenever the mode is not 0; switching it on
    // makes the colour the source as a click would. Switching it off again
    // would leave the boxes showing another source than the mode.
    if (m_i_Mode != 0 && on)
        m_p_ColorBox->setChecked(true);
}

// The three boxes act as one choice: switching one puts the other two in
// order, and the mode is that of the box left checked. (Switching the
// checked box off checks another one, which then gives the mode, so the
// boxes never show a source other than the one the brush uses.)
void QUColorOrPattern::ColorToggled(bool on)
{
    if (m_i_Guard)
        return;
    m_i_Guard = 1;
    m_p_PatternBox->setChecked(!on);
    m_p_MotiveBox->setChecked(false);
    m_i_Guard = 0;
    m_i_Mode = on ? 0 : 1;
    emit ModeChange(m_i_Mode);
}

void QUColorOrPattern::PatternToggled(bool on)
{
    if (m_i_Guard)
        return;
    m_i_Guard = 1;
    m_p_ColorBox->setChecked(!on);
    m_p_MotiveBox->setChecked(false);
    m_i_Guard = 0;
    m_i_Mode = on ? 1 : 0;
    emit ModeChange(m_i_Mode);
}

void QUColorOrPattern::MotiveToggled(bool on)
{
    if (m_i_Guard)
        return;
    m_i_Guard = 1;
    m_p_PatternBox->setChecked(false);
    m_p_ColorBox->setChecked(!on);
    m_i_Guard = 0;
    m_i_Mode = on ? 2 : 0;
    emit ModeChange(m_i_Mode);
}

void QUColorOrPattern::InternalColorChanged(Pixel color)
{
    m_px_Color = color;
    emit ColorChanged(color);
}

void QUColorOrPattern::InternalImageDropped(PixelBuffer* image)
{
    // A copy that cannot be made (no pixels, no memory) leaves the pattern
    // the chooser has.
    PixelBuffer* copy = PatternCopy(image);
    if (!copy)
        return;
    ReplacePattern(copy);
    emit ImageDropped(image);
}

void QUColorOrPattern::ShowMode()
{
    m_p_ColorBox->setChecked(m_i_Mode == 0);
    m_p_PatternBox->setChecked(m_i_Mode == 1);
    m_p_MotiveBox->setChecked(m_i_Mode == 2);
}

int QUColorOrPattern::WriteFile(TesselFileWriter* writer, QString name)
{
    int result = writer->StartStructure(name, "QUColorOrPattern");
    if (result == 0)
        result = writer->AddValue("BrushMode", int(m_i_Mode));
    if (result == 0)
        result = writer->AddValue("CurrentColor", int(m_px_Color));
    if (result == 0 && m_p_Pattern)
        result = m_p_Pattern->WriteFile(writer, "CurrentPattern");
    if (result == 0)
        result = writer->FinishStructure();
    return result;
}

int QUColorOrPattern::LoadFile(TesselFileWriter* writer)
{
    // Documents come from outside: the mode and the colour are held to what
    // the controls can show, and a pattern without pixels is no pattern.
    BrushMode mode = m_i_Mode;
    Pixel color = m_px_Color;
    std::unique_ptr<PixelBuffer> pattern;
    writer->ReadStructure(
        [&](const QString& key, const QString& value) {
            if (key == "BrushMode")
                mode = NumberText::ToIntWithin(value, 0, 2);
            else if (key == "CurrentColor")
                color = Pixel(NumberText::ToIntWithin(value, 0, 0xFFFFFF));
        },
        [&](const QString& key, const QString& type) {
            if (key != "CurrentPattern" || type != "PixelBuffer")
                return false;
            pattern = std::make_unique<PixelBuffer>(writer);
            if (!pattern->IsValid() || pattern->GetWidth() <= 0 || pattern->GetHeight() <= 0)
                pattern.reset();
            return true;
        });

    m_i_Guard = 1;
    m_i_Mode = mode;
    ShowMode();
    SetColor(color);
    ReplacePattern(pattern.release());
    emit ImageDropped(m_p_Pattern);
    emit ColorChanged(m_px_Color);
    emit ModeChange(m_i_Mode);
    m_i_Guard = 0;
    return 0;
}
