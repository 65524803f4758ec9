// SPDX-License-Identifier: MIT
#pragma once

struct Form;

namespace commands {

// "Show Message" (Command4).
void showMessage(Form& f);
// "Show &Multiple" (Command5).
void showMultiple(Form& f);
// "Multiple Styles" (Command6).
void multipleStyles(Form& f);

} // namespace commands
