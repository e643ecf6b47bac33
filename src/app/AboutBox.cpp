/*
 * Builds the modal "About Tessel" dialog as one vertical layout: the name, the icon from the
 * application's icon library, a grid of version, build date, author and licence, a read-only text
 * of thanks, and an OK button that accepts the dialog. When the library has the icon, the dialog's
 * window and button colours come from that icon's top-left pixel.
 */
#include "AboutBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

#include "ApplicationStorage.h"
#include "IconLibrary.h"
#include "PixelBuffer.h"
#include "QtUtility.h"

QString AboutBox::VersionText()
{
    // Right-aligned in a field of ten characters: "1.0" comes out as seven spaces followed by
    // "1.0".
    return QString::asprintf("%10s", "1.0");
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName("About");
    setModal(true);
    // Without application storage there is no icon library, so the dialog keeps its default
    // palette and the icon label stays empty.
    IconLibrary* icons = g_Application ? g_Application->m_p_IconLibrary : nullptr;
    // The dialog takes the colour of the icon's corner, so the icon sits on it seamlessly.
    if (const std::unique_ptr<PixelBuffer> icon{icons ? icons->GetIcon("Tessel") : nullptr}) {
        QPalette palette = this->palette();
        QColor corner = QColor::fromRgb(icon->Get(0, 0));
        palette.setColor(QPalette::Window, corner);
        palette.setColor(QPalette::Button, corner);
        setPalette(palette);
    }
    setWindowTitle(tr("About Tessel"));

    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(new QLabel(" ", this));
    layout->addWidget(new QLabel("Tessel", this), 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel(" ", this));
    QLabel* picture = new QLabel(this);
    picture->setObjectName("Icon");
    if (const std::unique_ptr<QPixmap> pixmap{icons ? icons->GetPixmap("Tessel", IconLibrary::KeyColor) : nullptr})
        picture->setPixmap(*pixmap);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel(" ", this));

    QGridLayout* grid = new QGridLayout();
    grid->setSpacing(12);
    // Each row puts its label in column 0 and its value in column 1; __DATE__ is the date the
    // compiler built this file.
    const QString rows[4][2] = {{tr("Version"), VersionText()},
                                {tr("Build on"), QString::asprintf("%s", __DATE__)},
                                {tr("Author"), tr("The Tessel developers")},
                                {tr("Licence"), "GPL"}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 2; ++c)
            grid->addWidget(new QLabel(rows[r][c], this), r, c);
    layout->addLayout(grid);

    QTextEdit* text = new QTextEdit(this);
    text->setMinimumWidth(300);
    // Tall enough for ten lines of the tallest font the dialog uses.
    text->setMinimumHeight(10 * QtUtility::MaximalFontHeight(this));
    text->setReadOnly(true);
    QtUtility::SetWidgetReadOnlyColor(text);
    for (const QString& line :
         {tr("We are always glad to hear from the people who use Tessel."), QString(),
          QString("Special thanks to: \n"), tr("the authors of the comic algorithm"),
          tr("the authors of the Quillwork filters")})
        text->append(line);
    layout->addWidget(text);

    QPushButton* ok = new QPushButton(tr("OK"), this);
    layout->addWidget(ok, 20, Qt::AlignHCenter);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// Every label, layout, text box and button is parented to the dialog, so Qt deletes them along
// with it.
AboutBox::~AboutBox() = default;
