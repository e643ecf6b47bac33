#include "NewImageBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

NewImageBox::NewImageBox(QWidget* parent, GlobalStorage*)
    : QDialog(parent),
      m_i_Width(100),
      m_i_Height(100)
{
    setObjectName("NewImageBox");
    setModal(true);
    setWindowTitle(tr("Create blank Image"));
    QGridLayout* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Create a new blank Image"), this), 0, 0, 1, 2);
    grid->addWidget(new QLabel(tr("Width"), this), 1, 0);
    grid->addWidget(new QLabel(tr("Height"), this), 2, 0);
    m_p_Width = new QLineEdit("100", this);
    m_p_Height = new QLineEdit("100", this);
    grid->addWidget(m_p_Width, 1, 1);
    grid->addWidget(m_p_Height, 2, 1);
    m_p_Ok = new QPushButton(tr("OK"), this);
    QPushButton* abort = new QPushButton(tr("Abort"), this);
    grid->addWidget(m_p_Ok, 3, 0);
    grid->addWidget(abort, 3, 1);
    connect(m_p_Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(abort, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_p_Width, &QLineEdit::textChanged, this, &NewImageBox::TextChanged);
    connect(m_p_Height, &QLineEdit::textChanged, this, &NewImageBox::TextChanged);
}

void NewImageBox::TextChanged()
{
    // Sizes from 1 to 30000; an image without pixels is refused.
    bool okWidth = false;
    bool okHeight = false;
    const int w = m_p_Width->text().toInt(&okWidth);
    const int h = m_p_Height->text().toInt(&okHeight);
    okWidth = okWidth && w >= 1 && w <= 30000;
    okHeight = okHeight && h >= 1 && h <= 30000;
    if (okWidth)
        m_i_Width = w;
    if (okHeight)
        m_i_Height = h;
    m_p_Ok->setEnabled(okWidth && okHeight);
}
