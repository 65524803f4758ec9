// SPDX-License-Identifier: MIT
#include "recording_dispatch.h"

#include <QStringList>

namespace popup {

QString RecordingDispatch::Record::toString() const {
    // Indexed by the value of `kind`, so the order must match the Kind enumerators.
    static const char* kinds[] = {"put", "putref", "call"};
    QStringList values;
    for (const Variant& v : args)
        values << v.describe();
    return QStringLiteral("%1 %2 %3")
        .arg(QLatin1String(kinds[int(kind)]), describeDispId(id), values.join(QStringLiteral(", ")));
}

QStringList RecordingDispatch::lines() const {
    QStringList out;
    for (const Record& r : m_records)
        out << r.toString();
    return out;
}

// A refused call throws before it is appended and so leaves no record. The hook runs last, when
// records() already includes the call.
void RecordingDispatch::record(Record r) {
    if (m_refuse && m_refuse(r))
        throw DispatchError(QStringLiteral("The popup control refused %1.").arg(r.toString()));
    m_records.append(r);
    if (m_hook)
        m_hook(m_records.last());
}

void RecordingDispatch::put(DispId id, const Variant& value) {
    // The value is tried on a copy that is kept only after record() returns, so a refusal leaves
    // m_settings as it was. During the hook, settings() still shows the old values.
    PopupSettings next = m_settings;
    assignProperty(next, id, value, false);
    record({Kind::Put, id, {value}});
    m_settings = next;
}

void RecordingDispatch::putRef(DispId id, const Variant& value) {
    PopupSettings next = m_settings;
    assignProperty(next, id, value, true);
    record({Kind::PutRef, id, {value}});
    m_settings = next;
}

Variant RecordingDispatch::call(DispId id, const QList<Variant>& args) {
    checkIsMethod(id);
    // The parsed result is not used; the parse serves only as a check before recording.
    if (id == DispId::ShowPopup)
        parseShowPopupArgs(args);
    else
        checkNoArgs(id, args);
    record({Kind::Call, id, args});
    return Variant::i4(0);
}

} // namespace popup
