// The motive panel's controls, built from its settings, one group at a time.
// Every control a test or a script reaches carries an object name.
#include "MotiveBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "PanelControls.h"
#include "PixelBuffer.h"
#include "QUClickLabel.h"
#include "QUImageDragLabel.h"
#include "QULabelSlider.h"
#include "QtUtilReadOnlyLineEdit.h"
#include "QtUtility.h"

// Every button acts at the press, as the panel always did.
QPushButton* MotiveBox::NewButton(QWidget* parent, const QString& text, const char* name, void (MotiveBox::*slot)())
{
    QPushButton* b = Named(new QPushButton(text, parent), name);
    parent->layout()->addWidget(b);
    connect(b, &QPushButton::pressed, this, slot);
    return b;
}

QGroupBox* MotiveBox::NewGroup(QWidget* content, const QString& title, bool vertical)
{
    QGroupBox* box = new QGroupBox(title, content);
    if (vertical)
        new QVBoxLayout(box);
    else
        new QHBoxLayout(box);
    content->layout()->addWidget(box);
    return box;
}

void MotiveBox::BuildControls()
{
    QWidget* content = GetContentWidget();
    QVBoxLayout* layout = new QVBoxLayout(content);
    layout->setContentsMargins(1, 1, 1, 1);

    m_p_ActiveBox = Named(new QCheckBox(tr("Active"), content), "ActiveBox");
    layout->addWidget(m_p_ActiveBox);
    connect(m_p_ActiveBox, &QCheckBox::toggled, this, &MotiveBox::ActiveModeToggled);
    m_p_ViewTransparentBox = Named(new QCheckBox(tr("View Transparent"), content), "ViewTransparentBox");
    layout->addWidget(m_p_ViewTransparentBox);
    connect(m_p_ViewTransparentBox, &QCheckBox::toggled, this, &MotiveBox::ViewTransparenToggled);

    BuildCutGroups(content);
    BuildInsertGroup(content);
    QGroupBox* order = NewGroup(content, tr("Object Order"), false);
    m_p_OrderUpButton = NewButton(order, tr("At Top"), "OrderUpButton", &MotiveBox::OrderUpClicked);
    m_p_OrderDownButton = NewButton(order, tr("At Bottom"), "OrderDownButton", &MotiveBox::OrderDownClicked);
    BuildInfo(content);
}

void MotiveBox::BuildCutGroups(QWidget* content)
{
    QGroupBox* cut = NewGroup(content, tr("Cut"), false);
    m_p_CutSelectionButton =
        NewButton(cut, tr("Selection Mask"), "CutSelectionButton", &MotiveBox::CutSelectionMaskPressed);
    m_p_CutRectangleButton = NewButton(cut, tr("Rectangle"), "CutRectangleButton", &MotiveBox::CutRectanglePressed);
    m_p_CutFreehandButton = NewButton(cut, tr("Free Hand"), "CutFreehandButton", &MotiveBox::CutFreehandPressed);

    QGroupBox* remove = NewGroup(content, tr("Delete"), false);
    m_p_DeleteButton = NewButton(remove, tr("Selected"), "DeleteButton", &MotiveBox::DeleteButtonPressed);
    m_p_DeleteAllButton = NewButton(remove, tr("All"), "DeleteAllButton", &MotiveBox::DeleteAllButtonPressed);
}

void MotiveBox::BuildInsertGroup(QWidget* content)
{
    QGroupBox* insert = NewGroup(content, tr("Insert"), true);
    QWidget* insertRow = new QWidget(insert);
    new QHBoxLayout(insertRow);
    insertRow->layout()->setContentsMargins(0, 0, 0, 0);
    insert->layout()->addWidget(insertRow);
    m_p_InsertButton = NewButton(insertRow, tr("Selected"), "InsertButton", &MotiveBox::InsertButtonPressed);
    m_p_InsertAllButton = NewButton(insertRow, tr("All"), "InsertAllButton", &MotiveBox::InsertAllButtonPressed);
    m_p_TransparencyBox = Named(new QCheckBox(tr("Transparency"), insert), "TransparencyBox");
    m_p_TransparencyBox->setChecked(m_State.m_b_TransparencyOn);
    insert->layout()->addWidget(m_p_TransparencyBox);
    connect(m_p_TransparencyBox, &QCheckBox::toggled, this, &MotiveBox::TransparencyEnableChanged);
    m_p_FactorSlider =
        Named(new QULabelSlider(insert, 3, 0, 100, m_State.m_i_TransparencyFactor, tr("Factor"), 6), "FactorSlider");
    insert->layout()->addWidget(m_p_FactorSlider);
    connect(m_p_FactorSlider, &QULabelSlider::valueChanged, this, &MotiveBox::TransparencyFactorChanged);
    m_p_BorderBox = Named(new QCheckBox(tr("Transparency at Border"), insert), "BorderBox");
    m_p_BorderBox->setChecked(m_State.m_b_BorderBlendingOn);
    insert->layout()->addWidget(m_p_BorderBox);
    connect(m_p_BorderBox, &QCheckBox::toggled, this, &MotiveBox::TransparencyBorderEnableChanged);
    m_p_BorderSlider =
        Named(new QULabelSlider(insert, 3, 0, 100, m_State.m_i_BorderWidth, tr("Border Width"), 12), "BorderSlider");
    insert->layout()->addWidget(m_p_BorderSlider);
    connect(m_p_BorderSlider, &QULabelSlider::valueChanged, this, &MotiveBox::TransparencyBorderFactorChanged);
}

// The swatch of the selected motive beside its sizes.
void MotiveBox::BuildInfo(QWidget* content)
{
    const int fontWidth = QtUtility::MaximalFontWidth(this);
    QWidget* bottom = new QWidget(content);
    QHBoxLayout* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(0, 0, 0, 0);
    content->layout()->addWidget(bottom);
    m_p_Swatch = Named(new QUImageDragLabel(bottom, 5, m_p_GlobalStorage, m_i_SwatchSize, m_i_SwatchSize), "Swatch");
    bottomRow->addWidget(m_p_Swatch);
    connect(m_p_Swatch, &QUImageDragLabel::ImageDropped, this, &MotiveBox::MotiveDropped);

    QWidget* info = new QWidget(bottom);
    QGridLayout* grid = new QGridLayout(info);
    grid->setContentsMargins(0, 0, 0, 0);
    bottomRow->addWidget(info);
    struct Row
    {
        QString caption;
        QLineEdit*& original;
        QUClickLabel*& label;
        QLineEdit*& size;
        const char* names[3];
        void (MotiveBox::*changed)(const QString&);
    };
    const Row rows[2] = {
        {tr("Original Width"), m_p_OriginalWidth, m_p_SizeLabelX, m_p_SizeX,
         {"OriginalWidthField", "SizeLabelX", "SizeXField"}, &MotiveBox::SizeXTextChanged},
        {tr("Original Height"), m_p_OriginalHeight, m_p_SizeLabelY, m_p_SizeY,
         {"OriginalHeightField", "SizeLabelY", "SizeYField"}, &MotiveBox::SizeYTextChanged},
    };
    for (int r = 0; r < 2; ++r) {
        const Row& row = rows[r];
        grid->addWidget(new QLabel(row.caption, info), r, 0);
        row.original = Named<QLineEdit>(new QtUtilReadOnlyLineEdit(info), row.names[0]);
        row.original->setMaximumWidth(4 * fontWidth);
        grid->addWidget(row.original, r, 1);
        row.label = Named(new QUClickLabel(tr("Scale"), info), row.names[1]);
        grid->addWidget(row.label, r, 2);
        connect(row.label, &QUClickLabel::clicked, this, &MotiveBox::SizeLabelClicked);
        row.size = Named(new QLineEdit(info), row.names[2]);
        row.size->setMaximumWidth(6 * fontWidth);
        grid->addWidget(row.size, r, 3);
        connect(row.size, &QLineEdit::textChanged, this, row.changed);
    }
}
