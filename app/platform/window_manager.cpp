/*
 * Forwards window and screen requests to a table of C function pointers, ops_, passing its ctx as
 * the first argument. A missing table or entry is tolerated: commands do nothing and queries
 * return nullopt, zero, false or nullptr. C++ callbacks cross the C boundary as a captureless
 * lambda plus a void pointer, which the lambda casts back.
 */
#include "platform/window_manager.h"

namespace {
std::optional<DisplayInfo> toDisplay(const VpDisplay& d) {
  DisplayInfo out;
  out.bounds = QRect(d.x, d.y, d.width, d.height);
  out.visible = QRect(d.visibleX, d.visibleY, d.visibleWidth, d.visibleHeight);
  // A scale of zero or less is replaced by 1.0, so callers can divide by it.
  out.scale = d.scale > 0 ? d.scale : 1.0;
  return out;
}
}  // namespace

std::optional<DisplayInfo> ScreenQuery::primary() const {
  VpDisplay d{};
  if (!ops_ || !ops_->primaryDisplay || !ops_->primaryDisplay(ops_->ctx, &d)) return std::nullopt;
  return toDisplay(d);
}

int ScreenQuery::count() const {
  return ops_ && ops_->displayCount ? ops_->displayCount(ops_->ctx) : 0;
}

std::optional<DisplayInfo> ScreenQuery::display(int index) const {
  VpDisplay d{};
  if (!ops_ || !ops_->display || !ops_->display(ops_->ctx, index, &d)) return std::nullopt;
  return toDisplay(d);
}

void WindowManager::waitUntilReadyToShow(bool hideTitleBar, std::function<void()> ready) {
  if (!ops_ || !ops_->waitUntilReadyToShow) {
    // With no platform hook there is nothing to wait for, so ready runs at once, before this call
    // returns.
    if (ready) ready();
    return;
  }
  // The callback may run after this function has returned, so ready moves to the heap. The lambda
  // deletes it, which requires the platform to call back exactly once.
  auto* heap = new std::function<void()>(std::move(ready));
  ops_->waitUntilReadyToShow(
      ops_->ctx, hideTitleBar ? 1 : 0,
      [](void* user) {
        auto* fn = static_cast<std::function<void()>*>(user);
        if (*fn) (*fn)();
        delete fn;
      },
      heap);
}

// __VA_OPT__ adds the comma after ctx only when there are arguments, so show and setBounds can
// share the macro.
#define VP_CALL(op, ...) \
  do {                   \
    if (ops_ && ops_->op) ops_->op(ops_->ctx __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)

void WindowManager::setTitleBarHidden(bool hidden) { VP_CALL(setTitleBarHidden, hidden ? 1 : 0); }
void WindowManager::setFrameless() { VP_CALL(setFrameless); }
void WindowManager::show() { VP_CALL(show); }
void WindowManager::focus() { VP_CALL(focus); }
void WindowManager::restore() { VP_CALL(restore); }
bool WindowManager::isMaximized() const {
  return ops_ && ops_->isMaximized && ops_->isMaximized(ops_->ctx) != 0;
}
void WindowManager::unmaximize() { VP_CALL(unmaximize); }
void WindowManager::setResizable(bool resizable) { VP_CALL(setResizable, resizable ? 1 : 0); }
void WindowManager::setBounds(const QRect& r) { VP_CALL(setBounds, r.x(), r.y(), r.width(), r.height()); }
void WindowManager::destroy() { VP_CALL(destroy); }
#undef VP_CALL

void WindowManager::setListener(std::function<void(VpWindowEvent)> listener) {
  listener_ = std::move(listener);
  if (!ops_ || !ops_->setListener) return;
  // An empty listener unregisters at the platform as well, so no further events are requested for
  // this object.
  if (!listener_) {
    ops_->setListener(ops_->ctx, nullptr, nullptr);
    return;
  }
  // The platform keeps this as a raw pointer, so the object must stay at the same address until
  // the listener is removed. Events read listener_ at call time, so a replaced listener takes
  // effect at once.
  ops_->setListener(
      ops_->ctx,
      [](void* user, int event) {
        auto* self = static_cast<WindowManager*>(user);
        if (self->listener_) self->listener_(static_cast<VpWindowEvent>(event));
      },
      this);
}

void* WindowManager::contentView() const {
  return ops_ && ops_->contentView ? ops_->contentView(ops_->ctx) : nullptr;
}
