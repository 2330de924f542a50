#pragma once
// Which input events change a live channel: the left and right arrows
// without modifiers, a horizontal swipe, and a precise horizontal scroll of
// 70 pixels per gesture (one change per gesture). A pure function, so the
// window's wiring stays thin.

namespace aurelune {

struct ZapEvent {
    enum class Kind { Key, Swipe, Scroll, Other };
    Kind kind = Kind::Other;
    // Key events.
    bool leftArrow = false;
    bool rightArrow = false;
    bool modified = false;  // Shift, Control, Alt or Super held
    // Swipe and scroll events, positive towards the previous channel
    // (content moving to the right).
    double dx = 0;
    double dy = 0;
    bool preciseDeltas = false;  // touchpad, not a wheel mouse
    bool gestureBegins = false;
    bool momentum = false;
};

struct ZapGestureState {
    double swipeDistance = 0;
    bool swipeConsumed = false;
};

struct ZapDecision {
    bool consume = false;
    int zap = 0;  // -1 previous, +1 next, 0 none
};

inline constexpr double kSwipeZapDistance = 70.0;

ZapDecision handleZapEvent(const ZapEvent& event, bool canZap, ZapGestureState& state);

} // namespace aurelune
