#ifndef TESSEL_CORRECTIONBOX_H
#define TESSEL_CORRECTIONBOX_H

#include "StandardDialog.h"

#include <memory>

#include "DocumentSection.h"
#include "Tracer.h"

class GlobalStorage;
class PixelVector;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QHideEvent;
class QPushButton;
class QShowEvent;
class QUCorrectionCurve;
class TesselFileWriter;
template <class State>
class SectionTable;

// The tone curves of a main window: one lightness curve for red, green and
// blue alike, or one curve per channel. While "Visible" is checked the view
// shows the image through the curves without changing it; "Apply" maps the
// pixels through them for good. The editors draw the image's histograms,
// counted when the panel is shown, the mode changes, after "Apply" and on
// request only.
class CorrectionBox : public StandardDialog, public DocumentSection, public Tracer
{
    Q_OBJECT
public:
    enum CorrectionMode
    {
        LightnessMode = 0,
        ColorMode = 1
    };

    CorrectionBox(QWidget* parent, GlobalStorage* storage);
    ~CorrectionBox() override;

    void OnMessageReceive(QString name, void* data) override;

    int WriteFile(TesselFileWriter* writer, QString name) override;
    int LoadFile(TesselFileWriter* reader) override;

    // Switches the preview off (only while it is on).
    void Disable();
    void GetHistogram();
    void TransferHistogramIntoBuffer();

    // The state, for the tests; they find the controls by their object
    // names.
    int GetMode() const { return m_i_Mode; }
    bool IsPreviewVisible() const { return m_b_Visible; }
    const unsigned char* GetLightnessTable() const { return m_uc_Lightness; }
    const unsigned char* GetRedTable() const { return m_uc_Red; }
    const unsigned char* GetGreenTable() const { return m_uc_Green; }
    const unsigned char* GetBlueTable() const { return m_uc_Blue; }
    PixelVector* GetLightnessHistogram() const { return m_p_LightnessHistogram.get(); }
    PixelVector* GetRedHistogram() const { return m_p_RedHistogram.get(); }
    PixelVector* GetGreenHistogram() const { return m_p_GreenHistogram.get(); }
    PixelVector* GetBlueHistogram() const { return m_p_BlueHistogram.get(); }

public slots:
    void LightnessCurveChanged(unsigned char* table);
    void RedCurveChanged(unsigned char* table);
    void GreenCurveChanged(unsigned char* table);
    void BlueCurveChanged(unsigned char* table);
    void ApplyPressed();
    void VisibleChecked(bool on);
    void ModeChanged(int mode);
    void RefreshHistogramPressed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static const SectionTable<CorrectionBox>& Section();
    void BuildControls();
    QGroupBox* BuildTypeGroup(QWidget* content);
    QGroupBox* BuildLightnessGroup(QWidget* content);
    QGroupBox* BuildColorGroup(QWidget* content);
    QGroupBox* BuildModeGroup(QWidget* content);
    // The tables of the current mode go to the view's renderer.
    void HandTablesToRenderer();
    void RedrawView();
    void RedrawWhilePreviewing();
    void TakeCurve(const char* trace, unsigned char* own, const unsigned char* table, bool lightness);

    bool m_b_Visible = false;
    int m_i_Mode = LightnessMode;
    unsigned char m_uc_Red[256];
    unsigned char m_uc_Green[256];
    unsigned char m_uc_Blue[256];
    unsigned char m_uc_Lightness[256];
    std::unique_ptr<PixelVector> m_p_LightnessHistogram;
    std::unique_ptr<PixelVector> m_p_RedHistogram;
    std::unique_ptr<PixelVector> m_p_GreenHistogram;
    std::unique_ptr<PixelVector> m_p_BlueHistogram;

    QButtonGroup* m_p_TypeGroup = nullptr;
    QGroupBox* m_p_LightnessGroup = nullptr;
    QGroupBox* m_p_ColorGroup = nullptr;
    QUCorrectionCurve* m_p_LightnessCurve = nullptr;
    QUCorrectionCurve* m_p_RedCurve = nullptr;
    QUCorrectionCurve* m_p_GreenCurve = nullptr;
    QUCorrectionCurve* m_p_BlueCurve = nullptr;
    QCheckBox* m_p_VisibleBox = nullptr;
};

#endif
