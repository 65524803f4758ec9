// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// Marks what the shared library exports: its public API. Everything else is built with
// hidden visibility and stays inside the library.
#if defined(QUORVEL_POPUP_BUILD)
#define QUORVEL_POPUP_EXPORT Q_DECL_EXPORT
#else
#define QUORVEL_POPUP_EXPORT Q_DECL_IMPORT
#endif
