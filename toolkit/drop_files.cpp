// Drops on Qt: a filter on the window's outer widget takes drags that carry local files and posts
// WM_DROPFILES with their paths when the drop has been made.
#include "toolkit/drop_files.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <vector>

#include "toolkit/messages.h"
#include "toolkit/qt/elements.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"

struct DropElement {
  std::vector<std::string> paths;
};

namespace {

// The local files a drag carries, as file-system bytes.
std::vector<std::string> LocalFilesOf(const QMimeData* data) {
  std::vector<std::string> paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  return paths;
}

class DropFilter : public QObject {
 public:
  DropFilter(HWND windowElement, QObject* parent) : QObject(parent), element(windowElement) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (LocalFilesOf(drag->mimeData()).empty()) return QObject::eventFilter(watched, event);
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        std::vector<std::string> paths = LocalFilesOf(drop->mimeData());
        if (paths.empty()) return QObject::eventFilter(watched, event);
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // Handled after the drag has ended, so that the source is not kept waiting while the
        // window opens what was dropped.
        HWND target = element;
        QMetaObject::invokeMethod(
            qApp,
            [target, paths = std::move(paths)] {
              if (!IsLiveElement(target)) return;
              DropElement files{paths};
              SendMessage(target, WM_DROPFILES, reinterpret_cast<WPARAM>(&files), 0);
            },
            Qt::QueuedConnection);
        return true;
      }
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  HWND element;
};

}  // namespace

void DragAcceptFiles(HWND window, BOOL accept) {
  if (!IsLiveElement(window) || !window->outer) return;
  QWidget* outer = window->outer;
  for (QObject* child : outer->children()) {
    if (dynamic_cast<DropFilter*>(child) != nullptr) child->deleteLater();
  }
  outer->setAcceptDrops(accept != FALSE);
  if (accept) outer->installEventFilter(new DropFilter(window, outer));
}

UINT DragQueryFile(HDROP drop, UINT index, std::string* path) {
  if (drop == nullptr) return 0;
  if (index == kDropFileCount) return static_cast<UINT>(drop->paths.size());
  if (index >= drop->paths.size()) return 0;
  if (path != nullptr) *path = drop->paths[index];
  return static_cast<UINT>(drop->paths[index].size());
}

void DropFilesForTesting(HWND window, const std::vector<std::string>& paths) {
  if (!IsLiveElement(window) || !window->outer) return;
  QWidget* target = window->outer;
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& path : paths) urls.push_back(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
  data.setUrls(urls);
  const QPoint centre = target->rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return;
  QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
}
