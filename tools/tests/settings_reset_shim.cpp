// Preloaded into qjackctl_settings_reset by the tests. When the application
// object starts, it waits for the message box, writes what the box shows to
// the file named by ZV_TOOLS_SHIM_REPORT, and presses the box's OK button the
// way a user would. The program itself has no test hooks.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>

#include <stdlib.h>

namespace {

void write_report(const QString &text)
{
    const char *path = getenv("ZV_TOOLS_SHIM_REPORT");
    if (path == nullptr)
        return;
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        file.write(text.toUtf8());
}

QMessageBox *visible_message_box()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        QMessageBox *box = qobject_cast<QMessageBox *>(w);
        if (box != nullptr && box->isVisible())
            return box;
    }
    return nullptr;
}

// Reports the box and closes it through its button; gives up after a while so
// a missing box ends the run instead of hanging it.
void close_box_when_shown()
{
    QTimer *timer = new QTimer(QCoreApplication::instance());
    QElapsedTimer *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock] {
        QMessageBox *box = visible_message_box();
        if (box == nullptr) {
            if (clock->elapsed() > 20000) {
                timer->stop();
                write_report("box=none\n");
                QCoreApplication::exit(0);
            }
            return;
        }
        timer->stop();
        // A box made the plain way, to learn the flags the program started from.
        const QMessageBox fresh;
        QAbstractButton *ok = box->button(QMessageBox::Ok);
        QString report;
        QTextStream out(&report);
        out << "box=shown\n"
            << "text=" << box->text() << "\n"
            << "flags=0x" << QString::number(uint(box->windowFlags()), 16) << "\n"
            << "plain_flags=0x" << QString::number(uint(fresh.windowFlags()), 16) << "\n"
            << "has_parent=" << (box->parentWidget() != nullptr ? 1 : 0) << "\n"
            << "ok_button=" << (ok != nullptr ? 1 : 0) << "\n";
        out.flush();
        write_report(report);
        if (ok != nullptr)
            ok->click();
        else
            box->close();
    });
    timer->start(10);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(close_box_when_shown)
