// SPDX-License-Identifier: MIT
#pragma once

struct Form;

// The window's load handler: the welcome settings, the welcome popup, the option lists.
void startup(Form& f);
