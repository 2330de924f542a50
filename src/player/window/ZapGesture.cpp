/*
 * Decides from one event whether to consume it and which way to change channel; scroll steps add
 * up across calls in the caller's state.
 */
#include "player/window/ZapGesture.hpp"

#include <cmath>

namespace aurelune {

ZapDecision handleZapEvent(const ZapEvent& event, bool canZap, ZapGestureState& state) {
    if (!canZap) {
        return {};
    }
    switch (event.kind) {
    case ZapEvent::Kind::Key:
        if (!event.modified && event.leftArrow) {
            return {true, -1};
        }
        if (!event.modified && event.rightArrow) {
            return {true, +1};
        }
        return {};
    case ZapEvent::Kind::Swipe:
        if (event.dx == 0) {
            return {};
        }
        return {true, event.dx > 0 ? -1 : +1};
    case ZapEvent::Kind::Scroll: {
        if (!event.preciseDeltas) {
            return {};
        }
        if (event.gestureBegins) {
            state = {};
        }
        // Momentum steps and those at least as vertical as horizontal are not consumed and add no
        // distance.
        if (event.momentum || std::abs(event.dx) <= std::abs(event.dy)) {
            return {};
        }
        // Steps are signed, so moving back lowers the total. Steps of 40 and 35 reach 75 and zap
        // -1; later horizontal steps are consumed with zap 0 until a new gesture resets the state.
        state.swipeDistance += event.dx;
        ZapDecision decision{true, 0};
        if (!state.swipeConsumed && std::abs(state.swipeDistance) >= kSwipeZapDistance) {
            decision.zap = state.swipeDistance > 0 ? -1 : +1;
            state.swipeConsumed = true;
        }
        return decision;
    }
    case ZapEvent::Kind::Other:
        break;
    }
    return {};
}

} // namespace aurelune
