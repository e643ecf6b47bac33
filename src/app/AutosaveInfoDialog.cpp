/*
 * Builds a small non-modal notice with an info icon, one line of text and two buttons. "Show the
 * Images" shows the application frame's autosave box when there is one. Both buttons then only
 * hide the dialog, so it stays alive for its parent to show again.
 */
#include "AutosaveInfoDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "ApplicationFrame.h"
#include "ApplicationStorage.h"
#include "AutosaveBox.h"
#include "IconLibrary.h"
#include "QtUtilSpacer.h"

AutosaveInfoDialog::AutosaveInfoDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName("AutosaveInfoDialog");
    setModal(false);
    setWindowTitle(tr("Tessel:Automatic saved images found"));
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    // An empty label keeps a blank row above the message; the one added after the message does the
    // same below it.
    layout->addWidget(new QLabel(this));

    QHBoxLayout* message = new QHBoxLayout();
    message->setSpacing(5);
    layout->addLayout(message);
    QLabel* icon = new QLabel(this);
    icon->setMargin(10);
    IconLibrary* icons = g_Application ? g_Application->m_p_IconLibrary : nullptr;
    // The window colour without its alpha byte, handed to the icon library as the pixmap's
    // background.
    const unsigned int background = palette().color(QPalette::Window).rgb() & 0xFFFFFF;
    // The returned pixmap is owned here and freed at the end of the if, while the label keeps its
    // own copy; with no icon library the label stays empty.
    if (const std::unique_ptr<QPixmap> pixmap{icons ? icons->GetPixmap("Info", background) : nullptr})
        icon->setPixmap(*pixmap);
    message->addWidget(icon);
    QLabel* text = new QLabel(tr("Automatic saved images are found"), this);
    text->setMargin(10);
    message->addWidget(text);

    layout->addWidget(new QLabel(this));

    QHBoxLayout* row = new QHBoxLayout();
    row->setSpacing(5);
    layout->addLayout(row);
    row->addWidget(new QtUtilSpacer(true, false, this));
    QPushButton* more = new QPushButton(tr("Show the Images"), this);
    QPushButton* close = new QPushButton(tr("Close"), this);
    row->addWidget(more);
    row->addWidget(close);
    connect(more, &QPushButton::clicked, this, &AutosaveInfoDialog::ShowMorePressed);
    connect(close, &QPushButton::clicked, this, &AutosaveInfoDialog::ClosePressed);
}

void AutosaveInfoDialog::ShowMorePressed()
{
    if (g_Application && g_Application->m_p_ApplicationFrame
        && g_Application->m_p_ApplicationFrame->GetAutosaveBox())
        g_Application->m_p_ApplicationFrame->GetAutosaveBox()->show();
    hide();
}

void AutosaveInfoDialog::ClosePressed()
{
    hide();
}
