#include "printers/label_limits.h"

#include "core/cp1252.h"
#include "core/strings.h"
#include "platform/comapi/zpl_wire.h"

#include <QFile>

namespace {

// The request fields before this one are the server's own; from here on they
// are the label's variables.
constexpr qint16 kFirstVariableField = 9;

}  // namespace

QStringList LabelVariables(const QString& jobText) {
    const QString tab = QStringLiteral("\t");
    const StrFields job(jobText, tab);
    QStringList variables;
    const qint16 fields = StrCountFields(jobText, tab);
    for (qint16 n = kFirstVariableField; n <= fields; ++n) variables << job.field(n);
    // The request's line end is no part of its last field.
    while (!variables.isEmpty() &&
           (variables.last().endsWith(QLatin1Char('\n')) || variables.last().endsWith(QLatin1Char('\r'))))
        variables.last().chop(1);
    return variables;
}

bool LibraryTakesVariables(const QStringList& variables) {
    if (std::size_t(variables.size()) > comapi_wire::kMaxFields) return false;
    std::size_t bytes = 0;
    for (const QString& variable : variables) {
        const QByteArray text = ToCp1252(variable);
        bytes += comapi_wire::FieldHex(std::string_view(text.constData(), std::size_t(text.size()))).size();
        if (bytes > comapi_wire::kMaxFieldBytes) return false;
    }
    return true;
}

bool LibraryTakesLayout(const QString& path) {
    // Read as the library reads it, so that a FIFO put in the file's place
    // does not hold the request handler until someone writes to it.
    std::string file;
    return comapi_wire::ReadLayoutFile(QFile::encodeName(path).toStdString(), file) ==
               comapi_wire::LayoutFileRead::kRead &&
           comapi_wire::FormatBody(file).has_value();
}
