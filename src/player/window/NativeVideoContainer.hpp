#pragma once
// The view that shows one player's picture and the one place that starts
// playback: a player attached here is told to play once the view is in a
// window with a real size, exactly once per player. The picture is the
// player's newest frame, letterboxed on black at its own aspect ratio; the
// view covers all of itself, so nothing under it need be drawn.
// The player's frame sink is told the view's size, so that its pictures
// come at the size they are shown; once the size has settled after a
// change, since a window being dragged would otherwise change it many times
// a second. Until then the pictures of the old size are drawn scaled.
//
// Players are held weakly: the view never keeps a player alive. Main thread.

#include "player/engine/MediaPlayer.hpp"
#include "player/engine/VideoFrameSink.hpp"
#include "platform/Clock.hpp"
#include "platform/ScopedConnection.hpp"

#include <gdkmm/rectangle.h>
#include <gtkmm/widget.h>

#include <memory>
#include <optional>

namespace aurelune {

class NativeVideoContainer : public Gtk::Widget {
public:
    // How long the view's size must stay unchanged before the pictures take it.
    static constexpr double kSizeSettleSeconds = 0.3;

    NativeVideoContainer();
    explicit NativeVideoContainer(Clock& clock);
    ~NativeVideoContainer() override;

    // Shows `player`'s pictures here and starts it if the view is ready.
    // Attaching the same player again changes nothing.
    void attach(const std::shared_ptr<MediaPlayer>& player);
    // Plays the attached player if the view is in a window, has a positive
    // width and height, and the player is alive, has media and was not
    // started by this view already.
    void startIfReady();

    // Shows only this part of the view (view coordinates); the picture keeps
    // the layout of the whole view. nullopt shows everything.
    void setClip(std::optional<Gdk::Rectangle> clip);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    void on_realize() override;
    void on_map() override;

private:
    struct NodeUnref {
        void operator()(GskRenderNode* node) const;
    };
    struct ViewSize {
        VideoSize size;
        int scaleFactor = 1;
        bool operator==(const ViewSize& o) const {
            return size.width == o.size.width && size.height == o.size.height && scaleFactor == o.scaleFactor;
        }
    };

    void showFramesOf(const std::shared_ptr<MediaPlayer>& player);
    void onFrame();
    ViewSize currentSize() const;
    void onSizeChanged();
    void tellSinkSize(ViewSize size);
    bool drawsWithCairo() const;
    GskRenderNode* cairoPictureNode(const VideoFrameSink::CairoFrame& frame, const graphene_rect_t& place);

    SystemClock m_systemClock;
    Clock& m_clock;
    TimerId m_settleTimer = 0;
    ViewSize m_toldSize;      // what the sink was last told
    ViewSize m_settlingSize;  // what the settle timer waits to tell it

    std::weak_ptr<MediaPlayer> m_player;
    std::weak_ptr<MediaPlayer> m_startedPlayer;
    std::shared_ptr<VideoFrameSink> m_sink;
    ScopedConnection m_frameConnection;
    ScopedConnection m_scaleConnection;
    std::optional<Gdk::Rectangle> m_clip;
    // Under the cairo renderer, the picture's node is kept while the picture
    // and its place stay: GTK then redraws none of the picture when only
    // what lies over it changes.
    std::unique_ptr<GskRenderNode, NodeUnref> m_pictureNode;
    std::uint64_t m_pictureNodeSequence = 0;
    graphene_rect_t m_pictureNodePlace{};
};

} // namespace aurelune
