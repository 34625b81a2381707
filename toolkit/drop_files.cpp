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
#include "toolkit/qt/event_filter.h"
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

// The name of the filter that takes drops, so that a window has at most one.
constexpr char kDropFilterName[] = "fylex-drop-filter";

// Takes drags that carry local files to `element` and, once dropped, posts WM_DROPFILES with them;
// false for every other event.
bool FilterDrop(HWND element, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      if (LocalFilesOf(drag->mimeData()).empty()) return false;
      drag->setDropAction(Qt::CopyAction);
      drag->accept();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      std::vector<std::string> paths = LocalFilesOf(drop->mimeData());
      if (paths.empty()) return false;
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      // Handled after the drag has ended, so that the source is not kept waiting while the
      // window opens what was dropped.
      QMetaObject::invokeMethod(
          qApp,
          [element, paths = std::move(paths)] {
            if (!IsLiveElement(element)) return;
            DropElement files{paths};
            SendMessage(element, WM_DROPFILES, reinterpret_cast<WPARAM>(&files), 0);
          },
          Qt::QueuedConnection);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

void DragAcceptFiles(HWND window, BOOL accept) {
  if (!IsLiveElement(window) || !window->outer) return;
  QWidget* outer = window->outer;
  for (QObject* filter : outer->findChildren<QObject*>(kDropFilterName, Qt::FindDirectChildrenOnly)) {
    filter->deleteLater();
  }
  outer->setAcceptDrops(accept != FALSE);
  if (!accept) return;
  auto* filter = new EventFilter(outer, [window](QEvent* event) { return FilterDrop(window, event); });
  filter->setObjectName(kDropFilterName);
  outer->installEventFilter(filter);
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
