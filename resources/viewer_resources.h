// The viewer's menu, accelerator table and dialog templates: menu 1001 and its keys, the progress
// dialog 2000, the About box 3000, and the templates of the toolkit's file dialogs (32512, 32513)
// and input box (32514) in the style of the viewer's own dialogs.
#pragma once

// Registers every template with the toolkit's resource table. Call once before the frame is made;
// calling again replaces the templates with equal ones.
void RegisterViewerResources();
