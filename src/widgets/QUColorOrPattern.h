#ifndef TESSEL_QUCOLORORPATTERN_H
#define TESSEL_QUCOLORORPATTERN_H

#include <QString>
#include <QWidget>

#include "PainterBrush.h"
#include "Pixel.h"

class GlobalStorage;
class PixelBuffer;
class QCheckBox;
class QUColorDragWidget;
class QUImageDragLabel;
class TesselFileWriter;

// Where a brush takes its pixels from: a plain colour, a pattern tiled over
// the target, or the motive layer. Three check boxes act as one choice; a
// colour swatch holds the colour and an image swatch shows the pattern,
// which the chooser owns. Every change is announced, and all three travel in
// documents.
class QUColorOrPattern : public QWidget
{
    Q_OBJECT
public:
    // The colour-selection panel lives above this library, so it is taken as
    // the plain widget it is shown as; it may be null.
    QUColorOrPattern(QWidget* parent, GlobalStorage* storage, QWidget* selectBox);
    ~QUColorOrPattern() override;

    void SetColor(Pixel color);
    Pixel GetColor() const { return m_px_Color; }
    // Keeps a copy of the image (null: no pattern). Emits nothing.
    void SetPattern(PixelBuffer* image);
    PixelBuffer* GetPattern() const { return m_p_Pattern; }
    BrushMode GetActiveMode() const { return m_i_Mode; }
    void SetColorActive(bool on);

    // Document structure "QUColorOrPattern": 0, or -1 when it could not be
    // written.
    int WriteFile(TesselFileWriter* writer, QString name);
    int LoadFile(TesselFileWriter* writer);

    QCheckBox* GetColorBox() const { return m_p_ColorBox; }
    QCheckBox* GetPatternBox() const { return m_p_PatternBox; }
    QCheckBox* GetMotiveBox() const { return m_p_MotiveBox; }
    QUColorDragWidget* GetColorSwatch() const { return m_p_ColorSwatch; }
    QUImageDragLabel* GetPatternSwatch() const { return m_p_PatternSwatch; }

signals:
    void ColorChanged(Pixel color);
    void ImageDropped(PixelBuffer* image);
    void ModeChange(BrushMode mode);

private slots:
    void PatternToggled(bool on);
    void ColorToggled(bool on);
    void MotiveToggled(bool on);
    void InternalColorChanged(Pixel color);
    void InternalImageDropped(PixelBuffer* image);

private:
    // Checks exactly the box of the mode, without running the toggle slots.
    void ShowMode();
    void ReplacePattern(PixelBuffer* pattern);

    GlobalStorage* m_p_GlobalStorage;
    QWidget* m_p_ColorSelectBox;
    QCheckBox* m_p_ColorBox = nullptr;
    QCheckBox* m_p_PatternBox = nullptr;
    QCheckBox* m_p_MotiveBox = nullptr;
    QUColorDragWidget* m_p_ColorSwatch = nullptr;
    QUImageDragLabel* m_p_PatternSwatch = nullptr;
    int m_i_Guard = 0;
    BrushMode m_i_Mode = 0;
    Pixel m_px_Color = 0;
    PixelBuffer* m_p_Pattern = nullptr;
};

#endif
