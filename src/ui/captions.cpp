#include "ui/captions.h"

#include "core/error.h"
#include "core/strings.h"
#include "core/texts.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <exception>
#include <optional>

namespace {

const QString kBlankMarker = QStringLiteral("##");
const QString kPlainMarker = QString::fromUtf8("#£");

// The caption of a control that carries one, or nothing for the kinds of
// control whose caption is not translated.
std::optional<QString> CaptionOf(QObject* control) {
    if (auto* b = qobject_cast<QPushButton*>(control)) return b->text();
    if (auto* b = qobject_cast<QCheckBox*>(control)) return b->text();
    if (auto* b = qobject_cast<QRadioButton*>(control)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(control)) return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(control)) return g->title();
    if (auto* m = qobject_cast<QMenu*>(control)) return m->title();
    if (auto* a = qobject_cast<QAction*>(control)) return a->text();
    return std::nullopt;
}

void SetCaptionOf(QObject* control, const QString& caption) {
    if (auto* b = qobject_cast<QAbstractButton*>(control)) b->setText(caption);
    else if (auto* l = qobject_cast<QLabel*>(control)) l->setText(caption);
    else if (auto* g = qobject_cast<QGroupBox*>(control)) g->setTitle(caption);
    else if (auto* m = qobject_cast<QMenu*>(control)) m->setTitle(caption);
    else if (auto* a = qobject_cast<QAction*>(control)) a->setText(caption);
}

// The text number after a marker: every marker is taken out, and the number
// is the first "#"-separated field of what is left.
qint32 MarkedNumber(const QString& caption, const QString& marker) {
    const QString rest = StrReplace(caption, marker, QString());
    const QString field = StrGetField(rest, QStringLiteral("#"), 1);
    bool ok = false;
    const qint32 number = field.trimmed().toInt(&ok);
    if (!ok) throw Failure(ErrorNumber::TypeMismatch, QStringLiteral("Type mismatch"));
    return number;
}

// The translated caption, or nothing when the caption carries no marker.
std::optional<QString> Translated(const QString& caption, Texts& texts) {
    if (caption.startsWith(kBlankMarker))
        return QLatin1Char(' ') + texts.LangGetString(MarkedNumber(caption, kBlankMarker), QString());
    if (caption.startsWith(kPlainMarker))
        return texts.LangGetString(MarkedNumber(caption, kPlainMarker), QString());
    return std::nullopt;
}

void TranslateChildren(QObject* parent, Texts& texts) {
    const QObjectList children = parent->children();
    for (QObject* child : children) {
        // Another window parented here (a dialog) has controls of its own,
        // translated when that window loads. Menus are windows too, but
        // belong to this one.
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && widget->isWindow() && !qobject_cast<QMenu*>(widget)) continue;
        SetControlCaption(child, texts);
        TranslateChildren(child, texts);
    }
}

}  // namespace

void SetControlCaption(QObject* control, Texts& texts) {
    if (!control) return;
    const std::optional<QString> caption = CaptionOf(control);
    if (!caption) return;
    try {
        if (const std::optional<QString> text = Translated(*caption, texts)) SetCaptionOf(control, *text);
    } catch (const std::exception&) {
        // A caption that cannot be translated keeps its design-time text; the
        // window still loads and the remaining controls are translated.
    }
}

void SetCaptions(QWidget* window, Texts& texts) {
    if (!window) throw Failure(ErrorNumber::ObjectRequired, QStringLiteral("Object required"));
    TranslateChildren(window, texts);
    const QString title = window->windowTitle();
    if (title.startsWith(kBlankMarker))
        window->setWindowTitle(QLatin1Char(' ') +
                               texts.LangGetString(MarkedNumber(title, kBlankMarker), QString()));
}
