/*
 * Lays a caption, a colour swatch and a stretching spacer in one row. The swatch's colour and drag
 * signals are re-emitted through private slots, so callers connect only to this widget. Colour get
 * and set go straight to the swatch.
 */
#include "QUColorDragLabeledWidget.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

#include "ApplicationStorage.h"
#include "QUColorDragWidget.h"
#include "QtUtilSpacer.h"
#include "QtUtility.h"

QUColorDragLabeledWidget::QUColorDragLabeledWidget(QWidget* parent, QString label, unsigned int flags,
                                                   GlobalStorage* storage, QWidget* selectBox)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_p_Label = new QLabel(label, this);
    layout->addWidget(m_p_Label);
    // Width and height 0 have no effect here: the swatch uses them only with flag 2 and otherwise
    // keeps its own 48 by 32.
    m_p_ColorDragWidget = new QUColorDragWidget(this, flags, storage, 0, 0, selectBox);
    layout->addWidget(m_p_ColorDragWidget);
    layout->addWidget(new QtUtilSpacer(true, false, this));
    connect(m_p_ColorDragWidget, &QUColorDragWidget::ColorChanged, this, &QUColorDragLabeledWidget::PColorChanged);
    connect(m_p_ColorDragWidget, &QUColorDragWidget::DragStarted, this, &QUColorDragLabeledWidget::PDragStarted);
}

void QUColorDragLabeledWidget::SetColor(Pixel color) { m_p_ColorDragWidget->SetColor(color); }

Pixel QUColorDragLabeledWidget::GetColor() const { return m_p_ColorDragWidget->GetColor(); }

void QUColorDragLabeledWidget::SetLabelWidth(int n)
{
    int fontWidth = 0;
    if (g_Application && g_Application->m_p_QtUtility)
        fontWidth = g_Application->m_p_QtUtility->GetMaximalFontWidth();
    else // before the application object exists (tests, tools)
        fontWidth = QFontMetrics(QApplication::font()).maxWidth();
    // n counts widest characters. For example, n = 10 with a widest glyph of 9 pixels gives 90
    // pixels, so widgets given the same n line up their swatches whatever their captions say.
    m_p_Label->setFixedWidth(n * fontWidth);
}

void QUColorDragLabeledWidget::PColorChanged(Pixel color) { emit ColorChanged(color); }

void QUColorDragLabeledWidget::PDragStarted(Pixel color) { emit DragStarted(color); }
