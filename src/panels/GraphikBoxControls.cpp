// The shapes panel's controls, built from its settings, one group at a time.
// Every control a test or a script reaches carries an object name.
#include "GraphikBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "BufferPainter.h"
#include "MainFrame.h"
#include "PanelControls.h"
#include "PixelBuffer.h"
#include "QUColorOrPattern.h"
#include "QUIconButton.h"
#include "QULabelSlider.h"

namespace {

// One tool button: mode picks both its activator and its slot in m_a_ToolButtons; tip is only
// marked for translation here, in the GraphikBox context, and translated by the class's tr when
// the button is made.
struct ToolEntry
{
    int mode;
    const char* icon;
    const char* tip;
};
// In the order the buttons stand in the panel, filled row by row; the icon
// name is the button's object name.
const ToolEntry GraphikTools[GraphikBox::NumberOfTools] = {
    {GraphikBox::Point, "GraphPoint", QT_TRANSLATE_NOOP("GraphikBox", "Point")},
    {GraphikBox::Line, "GraphLine", QT_TRANSLATE_NOOP("GraphikBox", "Line")},
    {GraphikBox::Quadrat, "GraphQuadrat", QT_TRANSLATE_NOOP("GraphikBox", "Quadrat")},
    {GraphikBox::Rectangle, "GraphRectangle", QT_TRANSLATE_NOOP("GraphikBox", "Rectangle")},
    {GraphikBox::Circle, "GraphCircle", QT_TRANSLATE_NOOP("GraphikBox", "Circle")},
    {GraphikBox::Ellipse, "GraphEllipse", QT_TRANSLATE_NOOP("GraphikBox", "Ellipse")},
    {GraphikBox::FreeHand, "GraphFree", QT_TRANSLATE_NOOP("GraphikBox", "Free Hand")},
    {GraphikBox::Construct, "GraphConstruct", QT_TRANSLATE_NOOP("GraphikBox", "Complex")},
};

} // namespace

void GraphikBox::BuildControls()
{
    // The layout is set on content first because every Build group appends itself through
    // content->layout(). selectBox is null without a main frame and goes to the color choosers as
    // it is.
    QWidget* content = GetContentWidget();
    QVBoxLayout* top = new QVBoxLayout(content);
    top->setContentsMargins(1, 1, 1, 1);
    QWidget* selectBox = m_p_MainFrame ? m_p_MainFrame->GetColorSelectBox() : nullptr;
    BuildToolGroup(content);
    BuildLineGroup(content, selectBox);
    BuildInnerGroup(content, selectBox);
    BuildTransparencyGroup(content);
}

void GraphikBox::BuildToolGroup(QWidget* content)
{
    QGroupBox* graphics = new QGroupBox(tr("Graphics"), content);
    QGridLayout* grid = new QGridLayout(graphics);
    grid->setSpacing(3);
    // Indexed by mode value, not by table position; slot 0 is empty, matching ToolButton's range
    // of 1 to NumberOfTools.
    void (GraphikBox::*activators[NumberOfTools + 1])() = {
        nullptr,
        &GraphikBox::ActivatePoint,   &GraphikBox::ActivateLine,    &GraphikBox::ActivateRectangle,
        &GraphikBox::ActivateQuadrat, &GraphikBox::ActivateEllipse, &GraphikBox::ActivateCircle,
        &GraphikBox::ActivateFreeDraw, &GraphikBox::ActivateConstruct};
    for (int i = 0; i < NumberOfTools; ++i) {
        QUIconButton* button =
            Named(new QUIconButton(graphics, GraphikTools[i].icon, tr(GraphikTools[i].tip), 0, nullptr), GraphikTools[i].icon);
        // Stored at mode - 1, the slot ToolButton reads.
        m_a_ToolButtons[GraphikTools[i].mode - 1] = button;
        // Two buttons per row: the sixth entry (i = 5) goes to row 2, column 1.
        grid->addWidget(button, i / 2, i % 2);
        connect(button, &QUIconButton::clicked, this, activators[GraphikTools[i].mode]);
    }
    content->layout()->addWidget(graphics);
}

void GraphikBox::BuildLineGroup(QWidget* content, QWidget* selectBox)
{
    QGroupBox* line = new QGroupBox(tr("Line Style"), content);
    QVBoxLayout* lineColumn = new QVBoxLayout(line);
    // Starts at the line width held in m_State, between WidthMin and WidthMax.
    m_p_LineWidthSlider = Named(
        new QULabelSlider(line, 3, WidthMin, WidthMax, m_State.m_i_LineWidth, tr("Line Width"), 6), "LineWidthSlider");
    lineColumn->addWidget(m_p_LineWidthSlider);
    m_p_LineChooser = Named(new QUColorOrPattern(line, m_p_GlobalStorage, selectBox), "LineChooser");
    // The line chooser starts with a fixed color, not one taken from m_State.
    m_p_LineChooser->SetColor(0x00FF00);
    lineColumn->addWidget(m_p_LineChooser);
    // Width, color, dropped image and mode changes each reach their own handler.
    connect(m_p_LineWidthSlider, &QULabelSlider::valueChanged, this, &GraphikBox::LineThicknessChanged);
    connect(m_p_LineChooser, &QUColorOrPattern::ColorChanged, this, &GraphikBox::LineColorChanged);
    connect(m_p_LineChooser, &QUColorOrPattern::ImageDropped, this, &GraphikBox::LinePatternChanged);
    connect(m_p_LineChooser, &QUColorOrPattern::ModeChange, this, &GraphikBox::LineModeChanged);
    content->layout()->addWidget(line);
}

void GraphikBox::BuildInnerGroup(QWidget* content, QWidget* selectBox)
{
    // Kept in a member, unlike the line and transparency groups, so it stays reachable after
    // building.
    m_p_InnerGroup = Named(new QGroupBox(tr("Inner Style"), content), "InnerGroup");
    QVBoxLayout* innerColumn = new QVBoxLayout(m_p_InnerGroup);
    m_p_DrawInnerBox = Named(new QCheckBox(tr("Draw Inner"), m_p_InnerGroup), "DrawInnerBox");
    // Set from m_State before the connect below, so the starting value does not run
    // DrawInnerChanged.
    m_p_DrawInnerBox->setChecked(m_State.m_b_DrawInner);
    innerColumn->addWidget(m_p_DrawInnerBox);
    m_p_InnerChooser = Named(new QUColorOrPattern(m_p_InnerGroup, m_p_GlobalStorage, selectBox), "InnerChooser");
    m_p_InnerChooser->SetColor(0x0044FF);
    innerColumn->addWidget(m_p_InnerChooser);
    connect(m_p_DrawInnerBox, &QCheckBox::toggled, this, &GraphikBox::DrawInnerChanged);
    connect(m_p_InnerChooser, &QUColorOrPattern::ColorChanged, this, &GraphikBox::InnerColorChanged);
    connect(m_p_InnerChooser, &QUColorOrPattern::ImageDropped, this, &GraphikBox::InnerPatternChanged);
    connect(m_p_InnerChooser, &QUColorOrPattern::ModeChange, this, &GraphikBox::InnerModeChanged);
    content->layout()->addWidget(m_p_InnerGroup);
}

void GraphikBox::BuildTransparencyGroup(QWidget* content)
{
    QGroupBox* transparency = new QGroupBox(tr("Transparency"), content);
    QVBoxLayout* transparencyColumn = new QVBoxLayout(transparency);
    m_p_TransparencyBox = Named(new QCheckBox(tr("Enable"), transparency), "TransparencyBox");
    // Set from m_State before it is connected, so TransparencyEnableChanged is not run for the
    // starting value.
    m_p_TransparencyBox->setChecked(m_State.m_b_TransparencyOn);
    transparencyColumn->addWidget(m_p_TransparencyBox);
    // Starts at the factor held in m_State, between FactorMin and FactorMax.
    m_p_TransparencySlider =
        Named(new QULabelSlider(transparency, 3, FactorMin, FactorMax, m_State.m_i_TransparencyFactor, tr("Factor"), 6),
              "TransparencySlider");
    transparencyColumn->addWidget(m_p_TransparencySlider);
    connect(m_p_TransparencyBox, &QCheckBox::toggled, this, &GraphikBox::TransparencyEnableChanged);
    connect(m_p_TransparencySlider, &QULabelSlider::valueChanged, this, &GraphikBox::TransparencyFactorChanged);
    content->layout()->addWidget(transparency);
}

void GraphikBox::BuildConstructGroup(QWidget* content)
{
    m_p_ConstructGroup = Named(new QGroupBox(tr("Construction"), content), "ConstructGroup");
    QVBoxLayout* column = new QVBoxLayout(m_p_ConstructGroup);

    QGroupBox* polygon = new QGroupBox(tr("Polygon"), m_p_ConstructGroup);
    QHBoxLayout* polygonRow = new QHBoxLayout(polygon);
    m_p_NewButton = Named(new QPushButton(tr("Start new"), polygon), "NewButton");
    m_p_DrawButton = Named(new QPushButton(tr("Draw into Image"), polygon), "DrawButton");
    polygonRow->addWidget(m_p_NewButton);
    polygonRow->addWidget(m_p_DrawButton);
    column->addWidget(polygon);

    QGroupBox* points = new QGroupBox(tr("Points"), m_p_ConstructGroup);
    QHBoxLayout* pointsRow = new QHBoxLayout(points);
    m_p_EditButton = Named(new QPushButton(tr("edit"), points), "EditButton");
    m_p_AddButton = Named(new QPushButton(tr("add"), points), "AddButton");
    m_p_DeleteButton = Named(new QPushButton(tr("delete"), points), "DeleteButton");
    pointsRow->addWidget(m_p_EditButton);
    pointsRow->addWidget(m_p_AddButton);
    pointsRow->addWidget(m_p_DeleteButton);
    column->addWidget(points);

    QWidget* boxes = new QWidget(m_p_ConstructGroup);
    QHBoxLayout* boxRow = new QHBoxLayout(boxes);
    boxRow->setContentsMargins(2, 2, 2, 2);
    m_p_ClosedBox = Named(new QCheckBox(tr("Closed Figure"), boxes), "ClosedBox");
    // Closed starts checked and Spline unchecked; both are set before the connects below, so these
    // starting values run no toggle handler.
    m_p_ClosedBox->setChecked(true);
    m_p_SplineBox = Named(new QCheckBox(tr("Spline"), boxes), "SplineBox");
    boxRow->addWidget(m_p_ClosedBox);
    boxRow->addWidget(m_p_SplineBox);
    column->addWidget(boxes);

    connect(m_p_NewButton, &QPushButton::clicked, this, &GraphikBox::ConstructNewPolygon);
    connect(m_p_DrawButton, &QPushButton::clicked, this, &GraphikBox::ConstructDrawPolygon);
    connect(m_p_EditButton, &QPushButton::clicked, this, &GraphikBox::ConstructEditPoint);
    connect(m_p_AddButton, &QPushButton::clicked, this, &GraphikBox::ConstructAddPoint);
    connect(m_p_DeleteButton, &QPushButton::clicked, this, &GraphikBox::ConstructDeletePoint);
    connect(m_p_ClosedBox, &QCheckBox::toggled, this, &GraphikBox::ConstructClosedFigureChanged);
    connect(m_p_SplineBox, &QCheckBox::toggled, this, &GraphikBox::ConstructSplineChanged);
    content->layout()->addWidget(m_p_ConstructGroup);
    // The buttons exist only from here on; this gives them their first enabled state for the
    // current construction state.
    ConstructSetSensitivity();
}

QUIconButton* GraphikBox::ToolButton(int mode) const
{
    // Modes outside 1 to NumberOfTools give nullptr; mode 1 gives slot 0.
    return mode >= 1 && mode <= NumberOfTools ? m_a_ToolButtons[mode - 1] : nullptr;
}
