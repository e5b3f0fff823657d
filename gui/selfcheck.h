#pragma once
// The window component's part of the program's self-check. Builds nothing
// visible and needs no application object, so it runs before any window.

namespace vantrel {

// Loads what the window starts with: its style sheet with the object names
// it selects, every named, level and status colour, and the classes of the
// window and its dialogs. Throws std::runtime_error with the first fault.
void window_selfcheck();

}  // namespace vantrel
