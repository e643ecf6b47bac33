#include "QtUtilReadOnlyLineEdit.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionFrame>

#include "QtUtility.h"

// The window's style, except that a line edit's panel comes from an image of
// the last one drawn while its size, state and colours stay the same.
class QtUtilCachedPanelStyle : public QProxyStyle
{
public:
    explicit QtUtilCachedPanelStyle(QStyle* base) : QProxyStyle(base) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        // Only a plain blit onto the device reproduces the direct drawing.
        if (element != PE_PanelLineEdit || !frame || !painter || !painter->device()
            || painter->transform().type() > QTransform::TxTranslate
            || painter->compositionMode() != QPainter::CompositionMode_SourceOver || painter->opacity() != 1.0) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const qreal ratio = painter->device()->devicePixelRatioF();
        const Key key{frame->rect.size(), ratio, int(frame->state), frame->palette.cacheKey(), frame->lineWidth,
                      frame->midLineWidth, int(frame->features), int(frame->direction)};
        if (m_Image.isNull() || !(key == m_Key)) {
            QStyleOptionFrame local(*frame);
            local.rect.moveTo(0, 0);
            QImage image((QSizeF(local.rect.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            {
                QPainter p(&image);
                QProxyStyle::drawPrimitive(element, &local, &p, widget);
            }
            m_Image = image;
            m_Key = key;
        }
        painter->drawImage(frame->rect.topLeft(), m_Image);
    }

private:
    struct Key
    {
        QSize size;
        qreal ratio = 0;
        int state = 0;
        qint64 palette = 0;
        int lineWidth = 0, midLineWidth = 0, features = 0, direction = 0;
        bool operator==(const Key&) const = default;
    };
    mutable Key m_Key;
    mutable QImage m_Image;
};

QtUtilReadOnlyLineEdit::QtUtilReadOnlyLineEdit(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    // A field that only shows text keeps no keyboard focus: a focused line
    // edit would take the arrow keys that scroll the main window's view.
    setFocusPolicy(Qt::NoFocus);
    QtUtility::SetWidgetReadOnlyColor(this);
    // The proxy owns its base, so it gets an instance of its own of the
    // application's style, which draws the same.
    if (QStyle* base = QStyleFactory::create(QApplication::style()->name())) {
        m_p_PanelStyle = new QtUtilCachedPanelStyle(base);
        setStyle(m_p_PanelStyle);
    }
}

QtUtilReadOnlyLineEdit::~QtUtilReadOnlyLineEdit()
{
    if (m_p_PanelStyle) {
        setStyle(nullptr);
        delete m_p_PanelStyle;
    }
}
