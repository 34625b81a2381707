// EventFilter: a Qt event filter whose decision a callback makes, for the toolkit's watched widgets.
// Private to the toolkit.
#pragma once

#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

// Installed on a widget, hands each of its events to `handle`: true when the callback has dealt
// with the event (it goes no further), false to let it pass on. Owned by its Qt parent.
class EventFilter : public QObject {
 public:
  using Handler = std::function<bool(QEvent* event)>;

  EventFilter(QObject* parent, Handler handler) : QObject(parent), handle(std::move(handler)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    return handle(event) || QObject::eventFilter(watched, event);
  }

 private:
  Handler handle;
};
