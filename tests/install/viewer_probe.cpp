// A probe loaded into the installed viewer with LD_PRELOAD, for the checks of install_checks.sh: it
// watches the running program from inside its Qt event loop and writes what it sees to the file
// named by FYLEX_PROBE_REPORT, one "key: value" line each, then closes the frame.
//   identity: FILE icon=same|different|none   the desktop file name, and whether the frame's icon is
//                                             the PNG named by FYLEX_PROBE_ICON (16 by 16)
//   child: CAPTION icon=same|different|none   every MDI child once the listing's window is up
//   rows: N                the text lines drawn in the first child's client area
//   dialog: CAPTION fixed=0|1 minmax=0|1 centred=0|1 icon=same|different|none
//                          every modal dialog and message box, once; message boxes are answered with
//                          OK, a finished progress dialog with its OK button, others with Cancel
//   message: TEXT          the text of each message box
//   readme: CAPTION        the window Help|Read me opened, and its first line as "readme-text: LINE"
//   timeout                the program did not get through within FYLEX_PROBE_SECONDS (default 20)
// FYLEX_PROBE_LISTING=1 waits for the listing's window first; FYLEX_PROBE_MENU lists menu items to
// choose then, in turn, separated by "|" (such as "&About...|&Find...|&Read me...").
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <cstdlib>

namespace {

struct Probe {
  QFile report;
  QElapsedTimer clock;
  qint64 limitMs = 20000;
  QImage expectedIcon;
  QStringList menuItems;
  bool identityReported = false;
  bool listingReported = false;
  bool waitingForReadme = false;
  bool done = false;
  QSet<QWidget*> dialogsSeen;

  void Write(const QString& line) {
    report.write((line + QLatin1Char('\n')).toUtf8());
    report.flush();
  }

  static QMainWindow* Frame() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* frame = qobject_cast<QMainWindow*>(widget); frame != nullptr && frame->isVisible()) {
        return frame;
      }
    }
    return nullptr;
  }

  QString IconIs(const QIcon& icon) const {
    if (icon.isNull()) return QStringLiteral("none");
    const QImage shown = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return shown == expectedIcon ? QStringLiteral("same") : QStringLiteral("different");
  }

  // Text lines in a picture of a client area: runs of scan lines that hold more than one colour.
  static int TextLines(const QImage& picture) {
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < picture.height(); ++y) {
      const QRgb first = picture.pixel(0, y);
      bool ink = false;
      for (int x = 1; x < picture.width() && !ink; ++x) ink = picture.pixel(x, y) != first;
      if (ink && !inLine) ++lines;
      inLine = ink;
    }
    return lines;
  }

  static QWidget* ClientOf(QMdiSubWindow* child) {
    if (child->widget() == nullptr) return nullptr;
    for (QWidget* widget : child->widget()->findChildren<QWidget*>()) {
      if (qobject_cast<QScrollBar*>(widget) == nullptr && widget->accessibleName() == child->windowTitle()) {
        return widget;
      }
    }
    return nullptr;
  }

  static QPushButton* ButtonOf(QWidget* dialog, const QString& text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
      if (button->isVisible() && button->isEnabled() && button->text().remove(QLatin1Char('&')) == text) {
        return button;
      }
    }
    return nullptr;
  }

  void Describe(QWidget* dialog, QMainWindow* frame) {
    const Qt::WindowFlags flags = dialog->windowFlags();
    const bool fixed = dialog->minimumSize() == dialog->maximumSize();
    const bool minmax = (flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) != 0;
    const QPoint offset = frame != nullptr ? dialog->frameGeometry().center() - frame->frameGeometry().center()
                                           : QPoint(9999, 9999);
    Write(QStringLiteral("dialog: %1 fixed=%2 minmax=%3 centred=%4 icon=%5")
              .arg(dialog->windowTitle())
              .arg(fixed ? 1 : 0)
              .arg(minmax ? 1 : 0)
              .arg(offset.manhattanLength() <= 4 ? 1 : 0)
              .arg(IconIs(dialog->windowIcon())));
  }

  // Answers the modal dialog up now; true while one is up.
  bool AnswerDialog(QMainWindow* frame) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return false;
    if (!modal->isVisible()) return true;
    if (!dialogsSeen.contains(modal)) {
      dialogsSeen.insert(modal);
      Describe(modal, frame);
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        Write(QStringLiteral("message: ") + box->text().replace(QLatin1Char('\n'), QLatin1Char(' ')));
      }
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      box->done(QMessageBox::Ok);
      if (waitingForReadme) Finish(frame);
      return true;
    }
    // A progress dialog shows OK once its run is over; any other dialog is cancelled or closed.
    if (QPushButton* ok = ButtonOf(modal, QStringLiteral("OK")); ok != nullptr && ButtonOf(modal, QStringLiteral("Cancel")) == nullptr &&
                                                                  modal->windowTitle() != QStringLiteral("About Fylex")) {
      ok->click();
    } else if (QPushButton* cancel = ButtonOf(modal, QStringLiteral("Cancel"))) {
      if (!modal->windowTitle().startsWith(QStringLiteral("Reindex")) &&
          !modal->windowTitle().startsWith(QStringLiteral("Search for"))) {
        cancel->click();
      }
    } else {
      modal->close();
    }
    return true;
  }

  void Choose(QMainWindow* frame, const QString& item) {
    for (QAction* action : frame->menuBar()->findChildren<QAction*>()) {
      if (action->text() == item) {
        // As when the popup opens: the frame sets its items' states first.
        for (QObject* owner = action->parent(); owner != nullptr; owner = owner->parent()) {
          if (auto* popup = qobject_cast<QMenu*>(owner)) {
            emit popup->aboutToShow();
            break;
          }
        }
        // Later, from the event loop: a modal dialog it opens must find this timer free to run.
        QTimer::singleShot(0, action, &QAction::trigger);
        return;
      }
    }
    Write(QStringLiteral("no-menu-item: ") + item);
  }

  void Finish(QMainWindow* frame) {
    done = true;
    if (frame != nullptr) frame->close();
    QTimer::singleShot(2000, [] { QCoreApplication::exit(0); });
  }

  void Look() {
    if (done) return;
    if (clock.elapsed() > limitMs) {
      Write(QStringLiteral("timeout"));
      std::_Exit(3);
    }
    QMainWindow* frame = Frame();
    if (AnswerDialog(frame) || frame == nullptr) return;
    if (!identityReported) {
      identityReported = true;
      Write(QStringLiteral("identity: %1 icon=%2").arg(QGuiApplication::desktopFileName(), IconIs(frame->windowIcon())));
    }
    QMdiArea* area = frame->findChild<QMdiArea*>();
    if (area == nullptr) return;
    const QList<QMdiSubWindow*> children = area->subWindowList();
    if (!listingReported && !qEnvironmentVariableIsEmpty("FYLEX_PROBE_LISTING")) {
      if (children.isEmpty()) return;
      QWidget* client = ClientOf(children.front());
      if (client == nullptr || !client->isVisible()) return;
      listingReported = true;
      for (QMdiSubWindow* child : children) {
        Write(QStringLiteral("child: %1 icon=%2").arg(child->windowTitle(), IconIs(child->windowIcon())));
      }
      Write(QStringLiteral("rows: ") + QString::number(TextLines(client->grab().toImage())));
    }
    if (waitingForReadme) {
      for (QMdiSubWindow* child : area->subWindowList()) {
        auto* text = qobject_cast<QPlainTextEdit*>(child->widget());
        if (text == nullptr && child->widget() != nullptr) text = child->widget()->findChild<QPlainTextEdit*>();
        if (text == nullptr) continue;
        Write(QStringLiteral("readme: ") + child->windowTitle());
        Write(QStringLiteral("readme-text: ") + text->toPlainText().section(QLatin1Char('\n'), 0, 0).trimmed());
        waitingForReadme = false;
      }
      return;
    }
    if (menuItems.isEmpty()) {
      Finish(frame);
      return;
    }
    const QString item = menuItems.takeFirst();
    waitingForReadme = item == QStringLiteral("&Read me...");
    Choose(frame, item);
  }
};

void StartProbe() {
  static Probe probe;
  probe.report.setFileName(qEnvironmentVariable("FYLEX_PROBE_REPORT"));
  if (!probe.report.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::_Exit(4);
  const QString menu = qEnvironmentVariable("FYLEX_PROBE_MENU");
  if (!menu.isEmpty()) probe.menuItems = menu.split(QLatin1Char('|'));
  probe.expectedIcon =
      QImage(qEnvironmentVariable("FYLEX_PROBE_ICON")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  bool ok = false;
  const int seconds = qEnvironmentVariableIntValue("FYLEX_PROBE_SECONDS", &ok);
  if (ok && seconds > 0) probe.limitMs = seconds * 1000LL;
  probe.clock.start();
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, [] { probe.Look(); });
  timer->start(100);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
