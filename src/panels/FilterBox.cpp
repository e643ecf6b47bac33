/*
 * Keeps the filter settings in m_State and runs either the regular Filter engine (Middle, Median,
 * Sharp) or a kernel from QuilHandler on the shared image. Every run is bracketed by two calls.
 * PrepareFiltering starts the wait cursor, hands the settings and the current image to the Filter
 * and reads the selected kernel name. EndFiltering redraws, sends "ImageChanged", drops the
 * Filter's image and ends the cursor, so the two must always pair. SetWidgetToMode switches
 * between the regular groups and the kernel group, and LoadFile copies read settings back into the
 * controls.
 */
#include "FilterBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

#include <algorithm>

#include "ApplicationStorage.h"
#include "Filter.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MessageServer.h"
#include "QUColorDragLabeledWidget.h"
#include "QUIconButton.h"
#include "QULabelSlider.h"
#include "QUTreePath.h"
#include "QtUtility.h"
#include "ApplicationFrame.h"
#include "QuilHandler.h"
#include "SectionTable.h"
#include "TesselFileWriter.h"

FilterBox::FilterBox(QWidget* parent, GlobalStorage* storage, MainFrame* window)
    : StandardDialog(parent, storage, 0), Tracer("FilterBox"), m_p_MainFrame(window)
{
    LoadPosition("FilterBox");
    setWindowTitle(tr("Filter"));
    if (TraceActive())
        *this << "Filter Started\n";

    // Both engines live as long as the panel; the kernel names are read from the handler right
    // after it is made.
    m_p_Filter = std::make_unique<Filter>(storage);
    m_p_QuilHandler = std::make_unique<QuilHandler>();
    m_p_KernelNames = m_p_QuilHandler->GetKernalNames();
    // Seen in every window: said once, where the user looks.
    if (!m_p_QuilHandler->GetLoadFailure().isEmpty() && g_Application && g_Application->m_p_ApplicationFrame)
        g_Application->m_p_ApplicationFrame->TellOnce(m_p_QuilHandler->GetLoadFailure());

    // ActivateRegular needs the groups and page buttons that BuildControls creates.
    BuildControls();
    ActivateRegular();
}

// The view is gone by now: the engine and the kernel set hold no pointer
// into it that they would follow.
FilterBox::~FilterBox() = default;

// The panel registers for no message; this only traces.
void FilterBox::OnMessageReceive(QString, void*)
{
    if (TraceActive())
        *this << "Message Received member this = " << QString::number(reinterpret_cast<quintptr>(this), 16) << "\n";
}

// ---- pages

void FilterBox::ActivateRegular() { SetWidgetToMode(0); }

void FilterBox::ActivateQuil() { SetWidgetToMode(1); }

void FilterBox::SetWidgetToMode(int mode)
{
    m_i_Page = mode;
    m_p_RegularButton->SetSelected(false);
    m_p_QuilButton->SetSelected(false);
    // Everything is hidden first. Mode 0 then shows GroupStyle through GroupPerform and mode 1
    // shows only GroupQuil, so the regular groups must stay contiguous in the enum with GroupQuil
    // outside that span. Any other mode shows nothing and selects neither button, though m_i_Page
    // still keeps it.
    for (int g = GroupStyle; g < NumberOfGroups; ++g)
        m_a_Groups[g]->hide();
    if (mode == 0) {
        for (int g = GroupStyle; g <= GroupPerform; ++g)
            m_a_Groups[g]->show();
        m_p_RegularButton->SetSelected(true);
    } else if (mode == 1) {
        m_a_Groups[GroupQuil]->show();
        m_p_QuilButton->SetSelected(true);
    }
    ResizeDisplay();
}

// ---- settings; every one is held to its control's range

void FilterBox::FilterWidthChanged(int width) { m_State.m_i_FilterWidth = std::clamp(width, WidthMin, WidthMax); }

void FilterBox::NearDistanceChanged(int distance)
{
    // A distance above DistanceMax is stored as DistanceMax, and one below DistanceMin as
    // DistanceMin.
    m_State.m_i_NearDistance = std::clamp(distance, DistanceMin, DistanceMax);
}

void FilterBox::FilterOnlyNearClicked(bool on) { m_State.m_b_NearOn = on; }

void FilterBox::OnlyOneDistanceChanged(int distance)
{
    m_State.m_i_OnlyOneDistance = std::clamp(distance, DistanceMin, DistanceMax);
}

void FilterBox::FilterOnlyOneClicked(bool on) { m_State.m_b_OnlyOneOn = on; }

void FilterBox::OnlyOneColorChanged(Pixel color) { m_State.m_px_OnlyOneColor = color; }

// The engage button is usable only while the kernel tree reports a non-empty selection.
void FilterBox::QuilSelectionHasChanged(QString value) { m_p_EngageButton->setEnabled(!value.isEmpty()); }

// ---- runs

void FilterBox::PrepareFiltering(int type)
{
    // The cursor started here is ended only by EndFiltering.
    QtUtility::StartWaitingCursor();
    m_p_Filter->SetFilterType(type);
    m_p_Filter->SetFilterWidth(m_State.m_i_FilterWidth);
    // Without storage the engine gets a null image.
    m_p_Filter->SetOriginalBuffer(m_p_GlobalStorage ? m_p_GlobalStorage->m_p_PixelBuffer : nullptr);
    m_p_Filter->SetNearDistance(m_State.m_i_NearDistance);
    m_p_Filter->SetNearMode(m_State.m_b_NearOn);
    m_p_Filter->SetOnlyOneMode(m_State.m_b_OnlyOneOn);
    m_p_Filter->SetOnlyOneColor(m_State.m_px_OnlyOneColor);
    m_p_Filter->SetOnlyOneColorDistance(m_State.m_i_OnlyOneDistance);
    // The kernel name is captured now, so ActivateQuilFilter uses the selection as it stood when
    // the run started.
    m_qs_KernelName = m_p_KernelTree->GetSelected();
}

// The window records its undo state on "ImageChanged", still under the wait
// cursor.
void FilterBox::EndFiltering()
{
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_ImageFrame)
        m_p_GlobalStorage->m_p_ImageFrame->RedrawAll(false);
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_MessageServer)
        m_p_GlobalStorage->m_p_MessageServer->SendMessage(0, this, "ImageChanged", nullptr);
    // The image may be replaced while the view's bus runs; the engine must
    // not keep it.
    m_p_Filter->SetOriginalBuffer(nullptr);
    QtUtility::EndWaitingCursor();
}

void FilterBox::RunRegular(int type)
{
    PrepareFiltering(type);
    m_p_Filter->DoFilter();
    EndFiltering();
}

void FilterBox::ActivateMiddle() { RunRegular(Middle); }

void FilterBox::ActivateMedian() { RunRegular(Median); }

void FilterBox::ActivateSharp() { RunRegular(Sharp); }

void FilterBox::ActivateQuilFilter()
{
    // With type None the Filter is only prepared, which starts the cursor and captures the kernel
    // name; QuilHandler does the work.
    PrepareFiltering(None);
    // The handler gets a null image when there is no storage.
    m_p_QuilHandler->ProcessImage(m_p_GlobalStorage ? m_p_GlobalStorage->m_p_PixelBuffer : nullptr, m_qs_KernelName);
    EndFiltering();
}

// ---- documents

namespace {

// Documents come from outside: every value is held to its control's range.
const SectionTable<FilterBoxState>& FilterBoxSection()
{
    using S = FilterBoxState;
    using T = SectionTable<S>;
    // The Number entries carry the same bounds as the slots' clamps, so read values and control
    // values share one range.
    static const T table{
        T::Number("FilterWidth", &S::m_i_FilterWidth, FilterBox::WidthMin, FilterBox::WidthMax),
        T::Number("NearDistance", &S::m_i_NearDistance, FilterBox::DistanceMin, FilterBox::DistanceMax),
        T::Flag("NearEnabled", &S::m_b_NearOn),
        T::Flag("OnlyOneColorActive", &S::m_b_OnlyOneOn),
        T::Number("OnlyOneColorDistance", &S::m_i_OnlyOneDistance, FilterBox::DistanceMin, FilterBox::DistanceMax),
        T::Color("OnlyOneColor", &S::m_px_OnlyOneColor),
    };
    return table;
}

} // namespace

int FilterBox::WriteFile(TesselFileWriter* writer, QString name)
{
    return FilterBoxSection().Write(writer, name, "FilterBox", m_State);
}

int FilterBox::LoadFile(TesselFileWriter* reader)
{
    FilterBoxSection().Read(reader, m_State);
    // A check box that changes reports it and stores the same value again.
    m_p_WidthSlider->SetValue(m_State.m_i_FilterWidth, QString());
    m_p_NearBox->setChecked(m_State.m_b_NearOn);
    m_p_NearDistanceSlider->SetValue(m_State.m_i_NearDistance, QString());
    m_p_OnlyOneBox->setChecked(m_State.m_b_OnlyOneOn);
    m_p_OnlyOneDistanceSlider->SetValue(m_State.m_i_OnlyOneDistance, QString());
    m_p_OnlyOneColorWidget->SetColor(m_State.m_px_OnlyOneColor);
    // Always returns 0.
    return 0;
}
