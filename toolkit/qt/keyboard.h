// Key events as the toolkit reads them, private to the toolkit: the virtual key and modifiers of a Qt
// key event, the key sequence of an accelerator key, and the translation of the main window's
// accelerators ahead of Qt's own delivery.
#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>

#include "toolkit/resource.h"
#include "toolkit/window_types.h"

struct KeyStroke {
  WPARAM key = 0;  // virtual key, 0 for a key the toolkit has no code for
  UINT flags = 0;  // FSHIFT, FCONTROL, FALT
};
KeyStroke KeyStrokeOf(const QKeyEvent& event);
// The Qt modifiers of the flags FSHIFT, FCONTROL and FALT.
Qt::KeyboardModifiers ModifiersOf(UINT flags);
QKeySequence KeySequenceOf(const AcceleratorKey& key);

// The application object's first look at every event: records the modifiers of input events for
// GetKeyState and translates the main window's accelerator keys. Answers true when the event was
// taken (Qt must not deliver it further).
bool PreviewInputEvent(QObject* receiver, QEvent* event);
