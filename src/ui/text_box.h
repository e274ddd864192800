#pragma once
#include <QString>
#include <functional>

class QLineEdit;

// A typed character that the key filter (StrKeyAllowed) refuses is dropped
// before the box sees it; keys that type nothing (arrows, Delete, Escape,
// Tab) pass. The
// filter applies only while applies() says so; without it, always.
void FilterTypedKeys(QLineEdit* box, const QString& filter, std::function<bool()> applies = {});

// Selects the whole text whenever the box gets the focus (and applies() allows).
void SelectAllOnFocus(QLineEdit* box, std::function<bool()> applies = {});
