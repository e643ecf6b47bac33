#ifndef TESSEL_FILTERBOX_H
#define TESSEL_FILTERBOX_H

#include <QStringList>

#include <memory>

#include "StandardDialog.h"

#include "DocumentSection.h"
#include "Pixel.h"
#include "Tracer.h"

class Filter;
class GlobalStorage;
class MainFrame;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QUColorDragLabeledWidget;
class QUIconButton;
class QULabelSlider;
class QUTreePath;
class QuilHandler;
class TesselFileWriter;

// The filter panel's settings, as documents keep them.
struct FilterBoxState
{
    int m_i_FilterWidth = 1;
    int m_i_NearDistance = 30;
    bool m_b_NearOn = false;
    bool m_b_OnlyOneOn = false;
    int m_i_OnlyOneDistance = 30;
    Pixel m_px_OnlyOneColor = 0x564855;
};

// The filter panel of a main window. Its "Regular" page runs the
// neighbourhood filters (mean, median, sharpen) on the current image; its
// kernel page lists the loaded kernel set as a tree of paths and runs the
// chosen kernel. Every run changes the image in place and records one undo
// state.
class FilterBox : public StandardDialog, public DocumentSection, public Tracer
{
    Q_OBJECT
public:
    // Filter types of the neighbourhood engine; None makes it run nothing.
    enum FilterType
    {
        None = 0,
        Median = 1,
        Middle = 2,
        Sharp = 3
    };
    // The groups in the order they stand in the panel.
    enum Group
    {
        GroupOperation,
        GroupStyle,
        GroupOnlyOne,
        GroupExtended,
        GroupPerform,
        GroupQuil,
        NumberOfGroups
    };
    static constexpr int WidthMin = 0, WidthMax = 15;
    static constexpr int DistanceMin = 0, DistanceMax = 100;
    static constexpr Pixel InitialOnlyOneColor = FilterBoxState().m_px_OnlyOneColor;

    FilterBox(QWidget* parent, GlobalStorage* storage, MainFrame* window);
    ~FilterBox() override;

    void OnMessageReceive(QString name, void* data) override;

    int WriteFile(TesselFileWriter* writer, QString name) override;
    int LoadFile(TesselFileWriter* reader) override;

    void SetWidgetToMode(int mode);
    void PrepareFiltering(int type);
    void EndFiltering();

    // The state the controls work on, for the tests and the window; the
    // tests find the controls by their object names.
    const FilterBoxState& GetState() const { return m_State; }
    int GetPage() const { return m_i_Page; }
    QString GetKernelName() const { return m_qs_KernelName; }
    QuilHandler* GetKernelHandler() const { return m_p_QuilHandler.get(); }

public slots:
    void ActivateRegular();
    void ActivateQuil();
    void FilterWidthChanged(int width);
    void NearDistanceChanged(int distance);
    void FilterOnlyNearClicked(bool on);
    void OnlyOneDistanceChanged(int distance);
    void FilterOnlyOneClicked(bool on);
    void OnlyOneColorChanged(Pixel color);
    void ActivateMiddle();
    void ActivateMedian();
    void ActivateSharp();
    void ActivateQuilFilter();
    void QuilSelectionHasChanged(QString value);

private:
    // The controls, group by group (FilterBoxControls.cpp).
    void BuildControls();
    void BuildOperationGroup();
    void BuildStyleGroup();
    void BuildOnlyOneGroup();
    void BuildExtendedGroup();
    void BuildPerformGroup();
    void BuildQuilGroup();
    QGroupBox* NewGroup(int group, const QString& title);
    QULabelSlider* NewSlider(QGroupBox* group, const char* name, int min, int max, int value, const QString& label);
    void RunRegular(int type);

    MainFrame* m_p_MainFrame;
    std::unique_ptr<Filter> m_p_Filter;
    std::unique_ptr<QuilHandler> m_p_QuilHandler;
    QStringList* m_p_KernelNames;
    QString m_qs_KernelName;
    FilterBoxState m_State;
    int m_i_Page = 0;

    QGroupBox* m_a_Groups[NumberOfGroups] = {};
    QUIconButton* m_p_RegularButton = nullptr;
    QUIconButton* m_p_QuilButton = nullptr;
    QULabelSlider* m_p_WidthSlider = nullptr;
    QCheckBox* m_p_OnlyOneBox = nullptr;
    QUColorDragLabeledWidget* m_p_OnlyOneColorWidget = nullptr;
    QULabelSlider* m_p_OnlyOneDistanceSlider = nullptr;
    QCheckBox* m_p_NearBox = nullptr;
    QULabelSlider* m_p_NearDistanceSlider = nullptr;
    QUTreePath* m_p_KernelTree = nullptr;
    QPushButton* m_p_EngageButton = nullptr;
};

#endif
