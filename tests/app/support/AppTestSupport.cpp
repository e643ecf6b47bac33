#include "AppTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "ApplicationFrame.h"
#include "MainFrame.h"

QApplication* TestApplication()
{
    static int argc = 1;
    static char name[] = "tesseltest";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

ShellFixture::ShellFixture()
{
    TestApplication();
    m_qb_OldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_Home.path()));
    m_p_Frame = new ApplicationFrame(TestApplication());
    m_p_Frame->SetTerminateHandler([this]() { ++m_i_Terminations; });
}

ShellFixture::~ShellFixture()
{
    for (int i = m_p_Frame->GetNumberOfMainFrames() - 1; i >= 0; --i)
        delete m_p_Frame->GetMainFrame(i);
    delete m_p_Frame;
    qputenv("HOME", m_qb_OldHome);
}

Pixel PatternPixel(int x, int y)
{
    return Pixel(((x * 7) & 255) << 16 | ((y * 11) & 255) << 8 | ((x + y) * 3 & 255));
}

bool WritePatternPng(const QString& path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, 0xFF000000u | PatternPixel(x, y));
    return image.save(path, "PNG");
}

void AnswerNextModal(const QString& what, std::function<bool(QWidget*)> answer)
{
    // Polled from the event loop, which the dialog's own exec runs, until the
    // dialog is there; at the deadline an unanswered modal dialog is
    // rejected so that no test waits for ever.
    QTimer* poll = new QTimer(QCoreApplication::instance());
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, [poll, started, what, answer]() {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog && answer(dialog)) {
            poll->stop();
            poll->deleteLater();
            return;
        }
        if (started->elapsed() < k_AnswerDeadlineMs)
            return;
        poll->stop();
        poll->deleteLater();
        ADD_FAILURE() << "no " << what.toStdString() << " appeared within " << k_AnswerDeadlineMs / 1000 << " s";
        if (QDialog* stuck = qobject_cast<QDialog*>(dialog))
            stuck->reject();
    });
    poll->start(5);
}

void AnswerNextDialog(const QString& buttonText, QString* shown)
{
    AnswerNextModal("dialog with the button \"" + buttonText + "\"", [buttonText, shown](QWidget* dialog) {
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->text().remove('&') == buttonText) {
                if (QMessageBox* box = qobject_cast<QMessageBox*>(dialog); box && shown)
                    *shown = box->windowTitle() + ": " + box->text();
                button->click();
                return true;
            }
        return false;
    });
}

QStringList TakeMessages(QWidget* window)
{
    QList<QMessageBox*> boxes;
    if (window) {
        boxes = window->findChildren<QMessageBox*>();
    } else {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (QMessageBox* box = qobject_cast<QMessageBox*>(widget))
                boxes.append(box);
    }
    QStringList texts;
    for (QMessageBox* box : boxes) {
        texts << box->windowTitle() + ": " + box->text();
        delete box;
    }
    return texts;
}
