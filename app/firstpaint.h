#pragma once

#include <functional>

class QWidget;

namespace vantrel {

// Calls `then` once, on the window's thread, right after the window's first
// frame is on screen: the window's paint event comes before its children's
// within one frame, so the call is queued behind the whole frame.
void AfterFirstPaint(QWidget* window, std::function<void()> then);

} // namespace vantrel
