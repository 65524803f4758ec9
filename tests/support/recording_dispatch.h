// SPDX-License-Identifier: MIT
#pragma once

#include "dispatch/dispatch.h"
#include "dispatch/properties.h"

#include <QList>

#include <functional>

namespace popup {

// Stands in for the control in tests: validates each call like the control, records it as
// (kind, identifier, variant types and values) and shows nothing.
class RecordingDispatch : public Dispatch {
    Q_OBJECT
public:
    enum class Kind { Put, PutRef, Call };
    struct Record {
        Kind kind;
        DispId id;
        QList<Variant> args; // the assigned value for Put and PutRef
        QString toString() const;
    };

    using Dispatch::Dispatch;

    void put(DispId id, const Variant& value) override;
    void putRef(DispId id, const Variant& value) override;
    Variant call(DispId id, const QList<Variant>& args) override;

    const QList<Record>& records() const { return m_records; }
    QStringList lines() const; // one toString() per record
    void clear() { m_records.clear(); }

    // Makes the matching call fail with a DispatchError before it is recorded.
    void refuseWhen(std::function<bool(const Record&)> predicate) {
        m_refuse = std::move(predicate);
    }
    // Runs after each recorded call (e.g. to click something in the middle of a command).
    void onRecord(std::function<void(const Record&)> hook) { m_hook = std::move(hook); }

    // Raises a control event as the real control would.
    void raise(ControlEvent event, qint32 popupId) { raiseEvent(event, popupId); }

    const PopupSettings& settings() const { return m_settings; }

private:
    void record(Record r);

    PopupSettings m_settings; // validation only; mirrors what the control would keep
    QList<Record> m_records;
    std::function<bool(const Record&)> m_refuse;
    std::function<void(const Record&)> m_hook;
};

} // namespace popup
