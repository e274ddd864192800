#include "ui/text_box.h"

#include "core/strings.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace {

class TypedKeyFilter : public QObject {
public:
    TypedKeyFilter(QLineEdit* box, QString filter, std::function<bool()> applies)
        : QObject(box), filter_(std::move(filter)), applies_(std::move(applies)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (text.isEmpty() || (applies_ && !applies_())) return false;
        // Only what the box would type is filtered: Escape belongs to the
        // window, Tab to the focus chain, and shortcuts with Ctrl or Alt to
        // the box's own editing.
        if (!text.at(0).isPrint() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
        return !StrKeyAllowed(qint16(text.at(0).unicode()), filter_);
    }

private:
    QString filter_;
    std::function<bool()> applies_;
};

class SelectAllFilter : public QObject {
public:
    SelectAllFilter(QLineEdit* box, std::function<bool()> applies)
        : QObject(box), box_(box), applies_(std::move(applies)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && (!applies_ || applies_())) {
            // After the box's own focus handling, which may place the cursor.
            QTimer::singleShot(0, box_, [box = box_] { box->selectAll(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit* box_;
    std::function<bool()> applies_;
};

}  // namespace

void FilterTypedKeys(QLineEdit* box, const QString& filter, std::function<bool()> applies) {
    box->installEventFilter(new TypedKeyFilter(box, filter, std::move(applies)));
}

void SelectAllOnFocus(QLineEdit* box, std::function<bool()> applies) {
    box->installEventFilter(new SelectAllFilter(box, std::move(applies)));
}
