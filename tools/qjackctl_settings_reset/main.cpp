// qjackctl_settings_reset: erases every setting QjackCtl keeps in its Qt
// settings store, then says so in a message box that stays on top.
#include <QApplication>
#include <QMessageBox>
#include <QSettings>

// QjackCtl stores its settings under this organization and application name
// (on Linux: ~/.config/rncbc.org/QjackCtl.conf).
static const char *const kOrganization = "rncbc.org";
static const char *const kApplication = "QjackCtl";

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    {
        QSettings settings(kOrganization, kApplication);
        settings.clear();
        settings.sync();
    }

    // Owned by nobody: it lives until the process ends.
    QMessageBox *box = new QMessageBox();
    box->setText("qjackctl settings have now been resetted.");
    box->setWindowFlags(box->windowFlags() | Qt::Window | Qt::MSWindowsFixedSizeDialogHint
                        | Qt::WindowStaysOnTopHint);
    box->raise();
    box->activateWindow();
    box->show();

    // Returns when the box, the last window, is closed.
    app.exec();
    return 0;
}
