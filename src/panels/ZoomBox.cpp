/*
 * Keeps a slider, a factor label and the view's zoom factor in step. Slider positions map to
 * factors through FactorFromSliderValue. A move by the user reaches DoSliderValueChanged, which
 * updates the label and zooms the view. Changes that come from elsewhere, a "ZoomChanged" message
 * or a finished area gesture, go through MirrorFactor, which raises m_b_UpdatingSlider so that the
 * same handler updates the label without zooming the view again. "Entire Image" only moves the
 * slider to a computed factor. "SelectArea" arms a rectangle gesture whose callback sets factor
 * and region together, and the destructor withdraws that callback.
 */
#include "ZoomBox.h"

#include <algorithm>

#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "BaseData.h"
#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MessageServer.h"
#include "PixelBuffer.h"
#include "QtUtility.h"
#include "RectRegion.h"
#include "Selection.h"

ZoomBox::ZoomBox(QWidget* parent, GlobalStorage* storage)
    : StandardDialog(parent, storage, 0)
{
    LoadPosition("ZoomBox");
    setWindowTitle(tr("Image Zooming"));

    QVBoxLayout* content = new QVBoxLayout(GetContentWidget());
    content->setContentsMargins(1, 1, 1, 1);
    QGroupBox* group = new QGroupBox(tr("Zoom"), GetContentWidget());
    content->addWidget(group);
    QVBoxLayout* column = new QVBoxLayout(group);

    QWidget* row = new QWidget(group);
    QHBoxLayout* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(2, 2, 2, 2);
    m_p_Slider = new QSlider(Qt::Horizontal, row);
    m_p_Slider->setObjectName("ZoomSlider");
    // Starting at the minimum plus two keeps the lowest position on the minimum factor:
    // FactorFromSliderValue(-5) is -7.
    m_p_Slider->setRange(m_i_MinimumZoomFactor + 2, m_i_MaximumZoomFactor);
    m_p_Slider->setPageStep(1);
    // This is set before the connections below, so building the panel does not zoom the view.
    m_p_Slider->setValue(m_i_SliderValue);
    m_p_Slider->setTickPosition(QSlider::TicksBelow);
    rowLayout->addWidget(m_p_Slider);
    m_p_FactorLabel = new QLabel(QString::asprintf("%3d", m_i_ZoomFactor), row);
    m_p_FactorLabel->setObjectName("FactorLabel");
    const int fontWidth = QtUtility::MaximalFontWidth(this);
    // Room for three of the widest characters fits every label from "-7" to " 10".
    m_p_FactorLabel->setMinimumWidth(3 * fontWidth);
    // The blanks of "%3d" only line the digits up in a fixed-width font.
    m_p_FactorLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rowLayout->addWidget(m_p_FactorLabel);
    column->addWidget(row);

    m_p_EntireImageButton = new QPushButton(tr("Entire Image"), group);
    m_p_EntireImageButton->setObjectName("EntireImageButton");
    column->addWidget(m_p_EntireImageButton);
    m_p_SelectAreaButton = new QPushButton(tr("SelectArea"), group);
    m_p_SelectAreaButton->setObjectName("SelectAreaButton");
    column->addWidget(m_p_SelectAreaButton);

    connect(m_p_Slider, &QSlider::valueChanged, this, &ZoomBox::DoSliderValueChanged);
    connect(m_p_EntireImageButton, &QPushButton::clicked, this, &ZoomBox::EntireImagePressed);
    connect(m_p_SelectAreaButton, &QPushButton::clicked, this, &ZoomBox::SelectAreaPressed);

    // Without a message server, the slider does not follow zoom changes that the window makes
    // itself.
    if (storage && storage->m_p_MessageServer)
        storage->m_p_MessageServer->AddMessageReceiver(StandardDialog::OnMessageReceiveCB, this, "ZoomChanged");
}

// An area gesture still armed with this panel must not call it once gone.
ZoomBox::~ZoomBox()
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_Selection)
        m_p_GlobalStorage->m_p_Selection->WithdrawShortTimeSelection(Callback(SelectionEventArrivedCB, this));
}

void ZoomBox::DoSliderValueChanged(int value)
{
    m_i_SliderValue = value;
    m_i_ZoomFactor = FactorFromSliderValue(value);
    m_p_FactorLabel->setText(QString::asprintf("%3d", m_i_ZoomFactor));
    // Skipped while MirrorFactor moves the slider; otherwise the window's own factor would be sent
    // back to it.
    if (!m_b_UpdatingSlider && m_p_GlobalStorage && m_p_GlobalStorage->m_p_ImageFrame)
        m_p_GlobalStorage->m_p_ImageFrame->SetZoomFactor(m_i_ZoomFactor);
}

void ZoomBox::ZoomInOneStep()
{
    if (m_i_SliderValue < m_i_MaximumZoomFactor)
        m_p_Slider->setValue(m_i_SliderValue + 1);
}

void ZoomBox::ZoomOutOneStep()
{
    // The slider stops at its lowest position, so below it this does nothing.
    if (m_i_SliderValue > m_i_MinimumZoomFactor)
        m_p_Slider->setValue(m_i_SliderValue - 1);
}

int ZoomBox::CalculateMaximumZoomFactor(int size, int room)
{
    // An empty image or surface has no fitting factor: one to one.
    if (size <= 0 || room <= 0)
        return 1;
    // Worked: size 100 and room 350 give 3; size 800 and room 400 divide evenly and give -2; size
    // 1000 and room 400 give -(int)(2.5 + 1) = -3, one more shrinking step so that the image fits.
    // Equal sizes give -1, one to one.
    if (size < room)
        return room / size;
    const int q = size / room;
    if (q * room == size)
        return -q;
    return -(int)((float)size / (float)room + 1.0f);
}

void ZoomBox::EntireImagePressed()
{
    if (!m_p_GlobalStorage || !m_p_GlobalStorage->m_p_PixelBuffer || !m_p_GlobalStorage->m_p_DrawingArea)
        return;
    const PixelBuffer* image = m_p_GlobalStorage->m_p_PixelBuffer;
    const DrawingArea* surface = m_p_GlobalStorage->m_p_DrawingArea;
    const int fw = CalculateMaximumZoomFactor(image->GetWidth(), surface->GetWidth());
    const int fh = CalculateMaximumZoomFactor(image->GetHeight(), surface->GetHeight());
    // The axis that needs the smaller factor decides: widths giving 3 and heights giving -2 yield
    // -2. The slider's valueChanged then zooms the view; if the slider already sits there, QSlider
    // sends no signal and nothing changes.
    int f = std::min(fw, fh);
    f = std::min(f, m_i_MaximumZoomFactor);
    f = std::max(f, m_i_MinimumZoomFactor);
    // Factor -1 is one to one: the slider's position 1.
    m_p_Slider->setValue(SliderValueFromFactor(f));
}

void ZoomBox::SelectAreaPressed()
{
    if (!m_p_GlobalStorage || !m_p_GlobalStorage->m_p_Selection)
        return;
    m_p_GlobalStorage->m_p_Selection->ActivateShortTimeSelection(Selection::Rectangle, tr("Select Zoom Area"),
                                                                  Callback(SelectionEventArrivedCB, this));
}

void* ZoomBox::SelectionEventArrivedCB(void* panel, void* data)
{
    return static_cast<ZoomBox*>(panel)->SelectionEventArrived(data);
}

void* ZoomBox::SelectionEventArrived(void* data)
{
    const SelectionCallbackData* event = static_cast<const SelectionCallbackData*>(data);
    // Any reason other than GestureDone is ignored.
    if (!event || event->m_i_Reason != SelectionCallbackData::GestureDone)
        return nullptr;
    GlobalStorage* gs = m_p_GlobalStorage;
    if (!gs || !gs->m_p_Selection || !gs->m_p_PixelBuffer || !gs->m_p_DrawingArea || !gs->m_p_ImageFrame)
        return nullptr;
    int x1, y1, x2, y2;
    gs->m_p_Selection->GetSelectionRectangle(x1, y1, x2, y2);
    RectRegion area;
    area.SetXYXY(x1, y1, x2, y2);
    // Only the part of the dragged rectangle inside the image counts.
    area.ClipAt(gs->m_p_PixelBuffer->GetRegion());
    // An empty area or surface has no factor (and would divide by zero).
    const int roomW = gs->m_p_DrawingArea->GetWidth(), roomH = gs->m_p_DrawingArea->GetHeight();
    if (area.IsEmpty() || area.GetWidth() <= 0 || area.GetHeight() <= 0 || roomW <= 0 || roomH <= 0)
        return nullptr;

    float fx = (float)roomW / (float)area.GetWidth();
    float fy = (float)roomH / (float)area.GetHeight();
    if (fx < 1.0f)
        fx = (float)(-(1.0 / fx));
    if (fy < 1.0f)
        fy = (float)(-(1.0 / fy));
    // The smaller value fits both axes. The cast truncates toward zero, so -2.5 becomes -2, and
    // the step below makes it -3; ratios between 1 and 2 give 1.
    int f = (int)std::min(fx, fy);
    // A shrinking factor rounds away from zero, so that the area fits.
    if (f < 0)
        f -= 1;
    f = std::max(f, m_i_MinimumZoomFactor);
    f = std::min(f, m_i_MaximumZoomFactor);
    // The comparison is made before MirrorFactor, which rewrites m_i_ZoomFactor through the slider
    // handler.
    if (f == m_i_ZoomFactor)
        return nullptr;
    // The slider moves first, with the flag raised; then the frame gets the factor and the area in
    // one call.
    MirrorFactor(f);
    gs->m_p_ImageFrame->SetZoomAndRegion(f, area);
    return nullptr;
}

void ZoomBox::MirrorFactor(int factor)
{
    m_b_UpdatingSlider = true;
    m_p_Slider->setValue(SliderValueFromFactor(factor));
    m_b_UpdatingSlider = false;
}

void ZoomBox::OnMessageReceive(QString name, void*)
{
    if (name != "ZoomChanged" || !m_p_GlobalStorage || !m_p_GlobalStorage->m_p_ImageFrame)
        return;
    // The slider follows without its handler sending the factor back to the frame.
    m_i_ZoomFactor = m_p_GlobalStorage->m_p_ImageFrame->GetZoomFactor();
    MirrorFactor(m_i_ZoomFactor);
}
