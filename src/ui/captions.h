#pragma once

class QObject;
class QWidget;
class Texts;

// Design-time captions carry their text number: "#£" + number + "#" + fallback
// becomes the text of that number, "##" + number + "#" + fallback a blank and
// that text. The fallback only shows the text in the form designer.

// Translates the caption of one button, label, check box, radio button, group
// box, menu or menu item; any other object is left alone. A caption whose
// number cannot be read, or whose text cannot be fetched, stays as it is.
void SetControlCaption(QObject* control, Texts& texts);

// Translates every control of the window, menus and their items included, in
// the order they were created, and then the window's own title when it
// begins with "##". A "##" title whose number cannot be read throws Failure:
// the window was built wrongly.
void SetCaptions(QWidget* window, Texts& texts);
