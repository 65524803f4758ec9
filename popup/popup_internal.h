// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// Inside the library only: marks the few internals the shared library exports although no
// installed header declares them, for our own demo and notification server, which link the
// installed library. They are not its API: a program outside this tree cannot use them.
#define QUORVEL_POPUP_INTERNAL Q_DECL_EXPORT
