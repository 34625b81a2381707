// A probe loaded into the installed viewer with LD_PRELOAD, for the checks of install_checks.sh: it
// watches the running program from inside its Qt event loop and writes what it sees to the file
// named by FYLEX_PROBE_REPORT, one "key: value" line each, then closes the frame.
//   child: CAPTION         every MDI child once the listing's window is up
//   rows: N                the text lines drawn in the active child's client area
//   message: TEXT          a message box it answered with OK
//   readme: CAPTION        the window Help|Read me opened, and its first line as "readme-text: LINE"
//   timeout                nothing of the above happened within FYLEX_PROBE_SECONDS (default 20)
// With FYLEX_PROBE_README=1 it chooses Help|Read me once the listing is shown (or at once when no
// listing was named).
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextStream>
#include <QTimer>

#include <cstdlib>

namespace {

struct Probe {
  QFile report;
  QElapsedTimer clock;
  qint64 limitMs = 20000;
  bool wantReadme = false;
  bool listingReported = false;
  bool readmeAsked = false;
  bool done = false;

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

  void ChooseReadme(QMainWindow* frame) {
    for (QAction* action : frame->menuBar()->findChildren<QAction*>()) {
      if (action->text() == QStringLiteral("&Read me...")) {
        readmeAsked = true;
        // Later, from the event loop: a message box it opens must find this timer free to run.
        QTimer::singleShot(0, action, &QAction::trigger);
        return;
      }
    }
    Write(QStringLiteral("no-readme-item"));
    Finish(frame);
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
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      Write(QStringLiteral("message: ") + box->text().replace(QLatin1Char('\n'), QLatin1Char(' ')));
      box->accept();
      if (readmeAsked) Finish(Frame());
      return;
    }
    if (QApplication::activeModalWidget() != nullptr) return;  // a dialog this probe does not answer
    QMainWindow* frame = Frame();
    if (frame == nullptr) return;
    QMdiArea* area = frame->findChild<QMdiArea*>();
    if (area == nullptr) return;
    const QList<QMdiSubWindow*> children = area->subWindowList();
    const bool listingNamed = !qEnvironmentVariableIsEmpty("FYLEX_PROBE_LISTING");
    if (!listingReported && listingNamed) {
      if (children.isEmpty()) return;
      QMdiSubWindow* list = children.front();
      QWidget* client = ClientOf(list);
      if (client == nullptr || !client->isVisible()) return;
      listingReported = true;
      for (QMdiSubWindow* child : children) Write(QStringLiteral("child: ") + child->windowTitle());
      Write(QStringLiteral("rows: ") + QString::number(TextLines(client->grab().toImage())));
      if (!wantReadme) {
        Finish(frame);
        return;
      }
    }
    if (wantReadme && !readmeAsked) {
      ChooseReadme(frame);
      return;
    }
    if (readmeAsked) {
      for (QMdiSubWindow* child : area->subWindowList()) {
        auto* text = child->widget() != nullptr ? child->widget()->findChild<QPlainTextEdit*>() : nullptr;
        if (qobject_cast<QPlainTextEdit*>(child->widget()) != nullptr) {
          text = static_cast<QPlainTextEdit*>(child->widget());
        }
        if (text == nullptr) continue;
        Write(QStringLiteral("readme: ") + child->windowTitle());
        Write(QStringLiteral("readme-text: ") + text->toPlainText().section(QLatin1Char('\n'), 0, 0).trimmed());
        Finish(frame);
        return;
      }
    }
  }
};

void StartProbe() {
  static Probe probe;
  probe.report.setFileName(qEnvironmentVariable("FYLEX_PROBE_REPORT"));
  if (!probe.report.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::_Exit(4);
  probe.wantReadme = qEnvironmentVariable("FYLEX_PROBE_README") == QStringLiteral("1");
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
