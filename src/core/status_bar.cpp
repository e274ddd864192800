/*
 * Keeps the panels in a list and announces every change by signal. Adding or clearing panels emits
 * panelsReset, while editing one emits panelChanged with its 1-based position.
 */
#include "core/status_bar.h"

#include "core/error.h"

StatusBar::StatusBar(QObject* parent) : QObject(parent) {}

void StatusBar::clear() {
    panels_.clear();
    emit panelsReset();
}

int StatusBar::add(const StatusPanel& panel) {
    panels_.append(panel);
    emit panelsReset();
    return count();
}

const StatusPanel& StatusBar::panel(int position) const {
    if (position < 1 || position > count())
        throw Failure(kIndexOutOfBounds, QStringLiteral("Index out of bounds"));
    return panels_[position - 1];
}

StatusPanel& StatusBar::at(int position) {
    if (position < 1 || position > count())
        throw Failure(kIndexOutOfBounds, QStringLiteral("Index out of bounds"));
    // Positions start at 1 and the list at 0, so position 1 is panels_[0].
    return panels_[position - 1];
}

void StatusBar::setText(int position, const QString& text) {
    // A bad position throws here, before the signal is emitted.
    at(position).text = text;
    emit panelChanged(position);
}

void StatusBar::setPicture(int position, int picture) {
    at(position).picture = picture;
    emit panelChanged(position);
}
