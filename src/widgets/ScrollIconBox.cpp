/*
 * Puts an IconBox beside an optional vertical scroll bar and hands the list calls and the grid's
 * selection and click signals straight through. The grid reports GeometryChanged, and
 * GeometryHasChanged refits the bar's range and page to the rows; moving the bar sets the grid's
 * first row, so the two stay in step both ways.
 */
#include "ScrollIconBox.h"

#include <QHBoxLayout>
#include <QScrollBar>

#include "IconBox.h"

ScrollIconBox::ScrollIconBox(QWidget* parent, int flags)
    : QWidget(parent), m_p_ScrollBar(nullptr), m_p_IconBox(nullptr), m_i_Flags(flags)
{
    QHBoxLayout* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_p_IconBox = new IconBox(this);
    layout->addWidget(m_p_IconBox);
    if (m_i_Flags & 1) {
        m_p_ScrollBar = new QScrollBar(Qt::Vertical, this);
        // A placeholder range until the grid first reports its geometry.
        m_p_ScrollBar->setRange(0, 1);
        m_p_ScrollBar->setSingleStep(1);
        m_p_ScrollBar->setPageStep(1);
        m_p_ScrollBar->setValue(0);
        layout->addWidget(m_p_ScrollBar);
        connect(m_p_ScrollBar, &QScrollBar::valueChanged, this, &ScrollIconBox::ScrollbarMoved);
    }
    connect(m_p_IconBox, &IconBox::IconSelected, this, &ScrollIconBox::BoxIconSelected);
    connect(m_p_IconBox, &IconBox::IconClicked, this, &ScrollIconBox::BoxIconClicked);
    connect(m_p_IconBox, &IconBox::GeometryChanged, this, &ScrollIconBox::GeometryHasChanged);
}

void ScrollIconBox::AddImage(PixelBuffer* image, QString caption)
{
    m_p_IconBox->AddImage(image, caption);
}

void ScrollIconBox::DeleteAllImages()
{
    m_p_IconBox->DeletaAllIcons();
}

void ScrollIconBox::DeleteImage(int index)
{
    m_p_IconBox->DeleteImage(index);
}

void ScrollIconBox::SetSelected(int index)
{
    m_p_IconBox->SetSelected(index);
}

void ScrollIconBox::SetIconSize(int width, int height)
{
    m_p_IconBox->SetIconSize(width, height);
}

int ScrollIconBox::GetSelected() const
{
    return m_p_IconBox->GetSelected();
}

void ScrollIconBox::BoxIconSelected(int index)
{
    emit IconSelected(index);
}

void ScrollIconBox::BoxIconClicked(int index)
{
    emit IconClicked(index);
}

void ScrollIconBox::GeometryHasChanged()
{
    if (!m_p_ScrollBar)
        return;
    // Read first: moving the bar moves the grid's first row.
    int rows = m_p_IconBox->GetRows();
    int visible = m_p_IconBox->GetVisibleRows();
    int first = m_p_IconBox->GetFirstRow();
    // If this moves the bar, ScrollbarMoved already sets the first row to 0, which is why the rows
    // were read above.
    m_p_ScrollBar->setValue(0);
    // Example: 10 rows with 4 visible give range 0..6, page 4, and the saved first row back on the
    // bar.
    if (rows > visible) {
        m_p_ScrollBar->setRange(0, rows - visible);
        m_p_ScrollBar->setSingleStep(1);
        m_p_ScrollBar->setPageStep(visible);
        m_p_ScrollBar->setValue(first);
    } else {
        // All rows fit, so the bar has nowhere to go and the grid stays at row 0.
        m_p_ScrollBar->setRange(0, 0);
        m_p_ScrollBar->setSingleStep(1);
        m_p_ScrollBar->setPageStep(1);
    }
}

void ScrollIconBox::ScrollbarMoved(int value)
{
    // The bar's value is the grid's first row itself.
    m_p_IconBox->SetFirstRow(value);
}
