// "--check-native-player": one local video, nine checks at fixed moments.
#include "checks/CheckPaths.hpp"
#include "checks/NativeMovieCheck.hpp"
#include "checks/PlayerReadings.hpp"
#include "checks/ResultFile.hpp"
#include "checks/ResultJson.hpp"
#include "platform/Sleep.hpp"
#include "player/window/NativeMovieController.hpp"

#include <glib-object.h>

namespace aurelune::NativeMovieCheck {

namespace {

constexpr const char* kResultName = "mac-native-player-result.json";
constexpr double kSeekTarget = 15;

// Remembers a view by identity without keeping it alive: a view that is
// gone never equals a new one made at the same address.
class ViewIdentity {
public:
    explicit ViewIdentity(NativeVideoContainer* view)
        : m_object(view ? G_OBJECT(view->gobj()) : nullptr), m_hadView(view != nullptr) {
        // GObject sets m_object to null when the view is disposed of, which is how a vanished view
        // is told from a living one.
        if (m_object) {
            g_object_add_weak_pointer(m_object, reinterpret_cast<gpointer*>(&m_object));
        }
    }
    ~ViewIdentity() {
        // Unregistered only while the object lives. Without this, GObject would later write null
        // into a member that no longer exists.
        if (m_object) {
            g_object_remove_weak_pointer(m_object, reinterpret_cast<gpointer*>(&m_object));
        }
    }
    // The registration is for the address of this object's own member, so a copy would hold a
    // pointer that is never cleared.
    ViewIdentity(const ViewIdentity&) = delete;
    ViewIdentity& operator=(const ViewIdentity&) = delete;

    bool sameAs(NativeVideoContainer* view) const {
        // No view then and none now counts as the same. A view that has since gone matches
        // nothing, not even a null one.
        if (!m_hadView) {
            return view == nullptr;
        }
        return m_object && view && G_OBJECT(view->gobj()) == m_object;
    }

private:
    GObject* m_object;
    bool m_hadView;
};

NativeMovieRequest nativePlayerRequest(const std::string& url) {
    NativeMovieRequest request;
    request.key = "film:1";
    request.title = "Validation du lecteur natif";
    request.kind = "film";
    request.testURL = url;
    return request;
}

} // namespace

void startNativePlayerCheck(NativeCheckHost& host, const std::string& argument) {
    // The window is opened and shown before the task starts, and the task then owns the controller
    // through its parameter, as the host's slot is not used here.
    auto request = nativePlayerRequest(fileUrl(absoluteArgumentPath(argument)));
    auto controller = host.openCheckWindow(request, kFixtureOrigin);
    controller->showWindow();
    spawn(runNativePlayerCheck(host, std::move(controller), argument), host.checkLifetime());
}

Task<void> runNativePlayerCheck(NativeCheckHost& host,
                                std::shared_ptr<NativeMovieController> controller,
                                std::string argument) {
    Clock& clock = host.clock();
    json::Value checks = json::Value::object();

    // A fixed delay, not a poll: the position must be past 1 s, with pictures shown and loading
    // over, by the time this sleep ends.
    co_await sleepFor(clock, 5);
    auto model = controller->model();
    auto player = [&] { return model->player().get(); };
    const auto firstPictures = picturesCount(player());
    checks["nativeVideo"] =
        player() && player()->hasVideoOutput() && firstPictures != 0 && !model->loading();
    checks["advancing"] = model->position() > 1;
    checks["duration"] = model->duration() > 0;
    checks["audio"] = !model->audio().empty();

    co_await sleepFor(clock, 0.5);
    checks["framesAdvancing"] = picturesCount(player()) > firstPictures;

    // Noted before the seek, so that "surfaceStable" tells whether the seek made the window change
    // its drawable.
    ViewIdentity view(controller->drawable());
    model->seek(kSeekTarget);
    co_await sleepFor(clock, 3);
    // One second of tolerance below the target: with 15 asked for, 14 passes and 13.9 fails. There
    // is no upper bound.
    checks["seek"] = model->position() >= kSeekTarget - 1;
    checks["surfaceStable"] = view.sameAs(controller->drawable());

    // This is a toggle, so it relies on playback running at this point; the second toggle below
    // undoes it.
    model->togglePlayPause();
    co_await sleepFor(clock, 0.5);
    // A missing player fails the check rather than counting as paused.
    checks["pause"] = player() && !player()->isPlaying();

    model->togglePlayPause();
    co_await sleepFor(clock, 1);
    checks["resume"] = player() && player()->isPlaying();

    bool success = true;
    // All nine values must be true, and each must be stored as a bool, since get throws on another
    // type.
    for (const auto& check : checks) {
        success = success && check.get<bool>();
    }
    json::Value result{{"success", success}, {"checks", checks}};
    // The window is closed and the application ended even when no result could be written.
    if (auto text = serialiseResult(result)) {
        writeResultFile(besideArgument(absoluteArgumentPath(argument), kResultName), *text);
    }
    controller->close();
    host.terminate();
}

} // namespace aurelune::NativeMovieCheck
