/*
 * A modal dialog that asks for the width and height of a new blank image. Each edit of either
 * field rereads both texts into m_i_Width and m_i_Height and enables OK only when both are whole
 * numbers from 1 to 30000. OK accepts the dialog and Abort rejects it.
 */
#include "NewImageBox.h"

#include "NumberText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "QtUtilSpacer.h"
#include "QtUtility.h"

NewImageBox::NewImageBox(QWidget* parent, GlobalStorage*)
    : QDialog(parent), m_p_Width(nullptr), m_p_Height(nullptr), m_p_Ok(nullptr), m_p_Abort(nullptr), m_i_Width(100),
      m_i_Height(100)
{
    setObjectName("NewImageBox");
    setModal(true);
    setWindowTitle(tr("Create blank Image"));

    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(new QLabel(tr("Create a new blank Image"), this));

    QWidget* fields = new QWidget(this);
    QGridLayout* grid = new QGridLayout(fields);
    grid->setContentsMargins(5, 5, 5, 5);
    // Each field is capped at four widths of the font's widest character.
    int fieldWidth = 4 * QtUtility::MaximalFontWidth(this);
    m_p_Width = new QLineEdit(fields);
    m_p_Height = new QLineEdit(fields);
    m_p_Width->setMaximumWidth(fieldWidth);
    m_p_Height->setMaximumWidth(fieldWidth);
    grid->addWidget(new QLabel(tr("Width"), fields), 0, 0);
    grid->addWidget(m_p_Width, 0, 1);
    grid->addWidget(new QLabel(tr("Height"), fields), 1, 0);
    grid->addWidget(m_p_Height, 1, 1);
    layout->addWidget(fields);

    QHBoxLayout* row = new QHBoxLayout();
    row->setSpacing(5);
    row->addWidget(new QtUtilSpacer(true, false, this));
    m_p_Ok = new QPushButton(tr("OK"), this);
    m_p_Abort = new QPushButton(tr("Abort"), this);
    row->addWidget(m_p_Ok);
    row->addWidget(m_p_Abort);
    layout->addLayout(row);

    connect(m_p_Width, &QLineEdit::textChanged, this, &NewImageBox::TextChanged);
    connect(m_p_Height, &QLineEdit::textChanged, this, &NewImageBox::TextChanged);
    connect(m_p_Ok, &QPushButton::clicked, this, &NewImageBox::OKPressed);
    connect(m_p_Abort, &QPushButton::clicked, this, &NewImageBox::AbortPressed);
    // Setting the text emits textChanged, so TextChanged validates the defaults before the dialog
    // is shown; this needs the connections above and m_p_Ok to exist first.
    m_p_Width->setText("100");
    m_p_Height->setText("100");
}

NewImageBox::~NewImageBox() = default;

// As "%d%c" reads it, within the range of an int.
bool NewImageBox::ReadSize(const QString& text, int& value) { return NumberText::ScanWholeInt(text, value); }

void NewImageBox::TextChanged(const QString&)
{
    // Both fields are reread on every edit, whichever one changed, so the check always covers the
    // pair. For example, a width of "0" keeps OK disabled while the height is being edited, and
    // "12x" fails the read, so it also disables OK.
    bool width = ReadSize(m_p_Width->text(), m_i_Width);
    bool height = ReadSize(m_p_Height->text(), m_i_Height);
    // An image without pixels is no image: 0 is refused like a negative size.
    bool valid = width && height && m_i_Width >= 1 && m_i_Width <= 30000 && m_i_Height >= 1 && m_i_Height <= 30000;
    m_p_Ok->setEnabled(valid);
}

void NewImageBox::OKPressed()
{
    accept();
}

void NewImageBox::AbortPressed()
{
    reject();
}
