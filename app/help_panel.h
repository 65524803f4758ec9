#pragma once

struct Form;

// The help panel: descriptions in Label13 that follow the mouse pointer.
namespace helppanel {

void install(Form& f);

} // namespace helppanel
