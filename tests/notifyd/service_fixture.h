// SPDX-License-Identifier: MIT
#pragma once

#include "recording_sink.h"
#include "notifyd/server.h"
#include "notifyd/service.h"

#include <QSignalSpy>
#include <QTemporaryDir>

// The whole server on a recorder of popups, with its history and do-not-disturb in a folder
// of its own, and what it tells its clients.
struct ServiceFixture {
    QTemporaryDir state;
    RecordingSink popups;
    notifyd::NotifyService service;
    notifyd::NotificationServer& server = service.protocol();
    QSignalSpy closedSpy{&server, &notifyd::NotificationServer::NotificationClosed};
    QSignalSpy actionSpy{&server, &notifyd::NotificationServer::ActionInvoked};

    explicit ServiceFixture(const notifyd::ServerSettings& settings = {})
        : service(popups, settings, {}, {state.filePath("history.sqlite"), state.filePath("dnd")}) {}
};
