/*
 * Test panel that puts several custom controls in one window and builds a hidden object layer
 * named "Test" holding one object of each kind the view draws. The swatch shows the panel's own
 * copy of the program icon, owned by the panel. The image object on the layer gets its own
 * separate copy. The layer is built once, in the constructor. "Enable All" then lends it the
 * view's object input with an empty callback.
 */
#include "TestObjectBox.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

#include "ApplicationStorage.h"
#include "GlobalStorage.h"
#include "GraphicObjectEllipse.h"
#include "GraphicObjectImage.h"
#include "GraphicObjectLayer.h"
#include "GraphicObjectLine.h"
#include "GraphicObjectMain.h"
#include "GraphicObjectPoint.h"
#include "GraphicObjectPolygon.h"
#include "GraphicObjectRectangle.h"
#include "GraphicObjectSpline.h"
#include "IconLibrary.h"
#include "ObjectLayerInput.h"
#include "PixelBuffer.h"
#include "QUColorOrPattern.h"
#include "QUCorrectionCurve.h"
#include "QUImageDragLabel.h"

namespace
{
// Null when there is no application, no icon library, no icon or an invalid one; otherwise the
// caller owns the icon.
std::unique_ptr<PixelBuffer> ProgramIcon()
{
    IconLibrary* icons = g_Application ? g_Application->m_p_IconLibrary : nullptr;
    std::unique_ptr<PixelBuffer> icon(icons ? icons->GetIcon("Tessel") : nullptr);
    if (icon && !icon->IsValid())
        icon.reset();
    return icon;
}
} // namespace

TestObjectBox::TestObjectBox(QWidget* parent, GlobalStorage* storage) : StandardDialog(parent, storage, 0)
{
    setWindowTitle("TestObjectBox");
    QVBoxLayout* layout = new QVBoxLayout(GetContentWidget());
    layout->setContentsMargins(1, 1, 1, 1);

    m_p_EnableButton = new QPushButton("Enable All", GetContentWidget());
    m_p_EnableButton->setObjectName("EnableButton");
    layout->addWidget(m_p_EnableButton);
    m_p_Curve = new QUCorrectionCurve(GetContentWidget(), storage, 1, 0xFFFFFF);
    m_p_Curve->setObjectName("Curve");
    layout->addWidget(m_p_Curve);
    m_p_ColorChooser = new QUColorOrPattern(GetContentWidget(), storage, nullptr);
    m_p_ColorChooser->setObjectName("ColorChooser");
    layout->addWidget(m_p_ColorChooser);
    m_p_Swatch = new QUImageDragLabel(GetContentWidget(), 1, storage, 50, 50);
    m_p_Swatch->setObjectName("Swatch");
    layout->addWidget(m_p_Swatch);
    // The panel keeps the icon in m_p_SwatchImage for as long as the swatch shows it.
    m_p_SwatchImage = ProgramIcon();
    if (m_p_SwatchImage)
        m_p_Swatch->SetPixelBuffer(m_p_SwatchImage.get());
    connect(m_p_EnableButton, &QPushButton::clicked, this, &TestObjectBox::Activate);

    CreateTestObjects();

    m_p_List = new QTreeWidget(GetContentWidget());
    m_p_List->setObjectName("List");
    m_p_List->setHeaderLabels({"Filters"});
    m_p_List->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    QTreeWidgetItem* one = new QTreeWidgetItem(m_p_List, {"1"});
    // "1" can be expanded but not selected; "2" shows an expand mark even though it has no
    // children.
    one->setFlags(one->flags() & ~Qt::ItemIsSelectable);
    one->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    new QTreeWidgetItem(one, {"11"});
    new QTreeWidgetItem(one, {"12"});
    QTreeWidgetItem* two = new QTreeWidgetItem(m_p_List, {"2"});
    two->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    layout->addWidget(m_p_List);
}

// The layer and its objects belong to the view.
TestObjectBox::~TestObjectBox()
{
    // The unique_ptr member frees the icon right after this body, while the swatch is deleted
    // later with the base widget's children, so the swatch must let go of the icon first.
    m_p_Swatch->SetPixelBuffer(nullptr);
}

void TestObjectBox::CreateTestObjects()
{
    GraphicObjectMain* objects = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_GraphicObjectMain : nullptr;
    // An existing test layer makes a second call do nothing.
    if (!objects || m_p_TestLayer)
        return;
    objects->SetVisible(false);
    m_p_TestLayer = objects->CreateLayer("Test");

    // Each object gets its colour and then goes onto the test layer.
    auto add = [this](GraphicObject* object, unsigned int color) {
        object->SetColor(color);
        m_p_TestLayer->AddObject(object);
    };
    add(new GraphicObjectPoint(100, 100), 0);
    GraphicObjectLine* first = new GraphicObjectLine(10, 33, 60, 79);
    first->SetAllowsLineEndMovement(true);
    add(first, 0);
    add(new GraphicObjectLine(110, 33, 68, 79), 0x0000F0);
    add(new GraphicObjectLine(55, 33, 12, 71), 0x00F000);
    add(new GraphicObjectLine(87, 44, 55, 53), 0xF00000);
    add(new GraphicObjectRectangle(101, 102, 140, 155), 0xF0F000);
    add(new GraphicObjectEllipse(140, 160, 190, 202), 0xF0F060);

    // The object's own copy of the icon, wholly selected; without the icon a
    // white square stands in, so the layer always holds every kind.
    PixelBuffer* picture = ProgramIcon().release();
    if (!picture) {
        picture = new PixelBuffer(32, 32, 32, false, false, false);
        picture->Clean(0xFFFFFF);
    }
    if (!picture->GetSelectionMask())
        picture->AddSelectionMask();
    // Checked again, since AddSelectionMask may leave no mask.
    if (picture->GetSelectionMask())
        picture->GetSelectionMask()->Clean(1);
    picture->SetSelectionMaskActive(true);
    m_p_TestLayer->AddObject(new GraphicObjectImage(12, 130, picture));

    GraphicObjectPolygon* polygon = new GraphicObjectPolygon();
    for (auto [x, y] : {std::pair{66, 66}, {99, 60}, {150, 99}, {70, 103}, {120, 90}})
        polygon->AddCoordinate(GeoCoordinate((float)x, (float)y));
    add(polygon, 0xFFFF44);
    GraphicObjectSpline* spline = new GraphicObjectSpline();
    for (auto [x, y] : {std::pair{100, 100}, {150, 50}, {200, 100}})
        spline->AddCoordinate(GeoCoordinate((float)x, (float)y));
    // Three points form an open curve, not a closed figure.
    spline->SetClosedFigure(false);
    add(spline, 0x22FF77);

    // The layer stays hidden until Activate lends it the input.
    m_p_TestLayer->SetVisible(false);
}

void TestObjectBox::Activate()
{
    GraphicObjectMain* objects = m_p_GlobalStorage ? m_p_GlobalStorage->m_p_GraphicObjectMain : nullptr;
    // Does nothing before CreateTestObjects has made the layer.
    if (!objects || !m_p_TestLayer)
        return;
    // The panel wants no events; the panel that had them is told and lets go.
    ObjectLayerInput::Take(m_p_GlobalStorage, m_p_TestLayer, Callback());
}
