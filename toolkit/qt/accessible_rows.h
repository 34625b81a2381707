// The accessibility tree's view of a client area that shows rows of text (ElementOwner::
// GetAccessibleRows): a list whose children are its visible rows, each a list item named by its
// text, the selected one selected (and focused while the area has the keyboard focus).
#pragma once

class QWidget;

// Makes every client surface answer the accessibility tree through its window's rows. Once, at
// start-up.
void InstallAccessibleRows();

// After a paint of `surface`: reads its rows again and tells the accessibility tree what changed
// (names, the selection, the focused row). Does nothing while no assistive technology listens.
void AccessibleRowsPainted(QWidget* surface);
