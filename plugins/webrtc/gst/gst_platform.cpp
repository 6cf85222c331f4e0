/*
 * Implements a media platform on GStreamer: local capture, peer connections built on webrtcbin,
 * device listing and ICE server translation. A capture pipeline ends in an appsink whose callback
 * copies buffers into the appsrc of senders attached to the track's shared Tap, and received video
 * reaches its track through a Tap as well. GStreamer calls back on its own threads, so results,
 * events and frames are queued to Qt objects before user callbacks see them. A peer's negotiation
 * and statistics calls go through promiseFor, which files the callback under an id; complete or
 * close takes it out and answers it.
 */
#include "gst_platform.h"

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include <agent.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QVideoFrameFormat>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace tavro::webrtc {

namespace {

// The payload numbers appear both in the sending chains of addTrack and in the receive-only caps
// of ensureReceiver. They must stay equal there, so that a kind is offered under one number
// whether it is sent or just received.
constexpr int kVideoPayload = 96;
constexpr int kAudioPayload = 111;

// Takes ownership of the text and frees it with g_free, so pass strings that GStreamer hands over,
// not ones it still owns. Null gives an empty string.
QString fromGChar(gchar *text)
{
    const QString out = QString::fromUtf8(text ? text : "");
    g_free(text);
    return out;
}

// Runs `fn` on the thread of `context`, after the current call has returned. Dropped when the
// context is gone by then.
void post(QObject *context, std::function<void()> fn)
{
    // Qt removes queued calls when their context object is destroyed. Callers rely on this when
    // they capture a raw pointer to the object that is, or contains, the context.
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

// Delivers a result that is known at once through the event loop. The callback therefore runs
// after the method that took it has returned, just as it does for operations that webrtcbin
// answers later.
template <typename T>
void postOutcome(QObject *context, Callback<T> done, Outcome<T> outcome)
{
    post(context, [done = std::move(done), outcome = std::move(outcome)] { done(outcome); });
}

// Drops the bus's messages: nobody reads them, and an unread bus grows without end.
void muteBus(GstElement *pipeline)
{
    // A flushing bus discards what is queued and what is posted later, pipeline errors included.
    // Failures therefore have to be noticed through return values and webrtcbin's state, not
    // through bus messages.
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_flushing(bus, TRUE);
    gst_object_unref(bus);
}

// Copies an I420 sample into a Qt frame that no longer depends on GStreamer's memory. Other
// formats, unreadable caps or a failed mapping give an invalid frame, which onSample checks for
// before posting.
QVideoFrame toVideoFrame(GstSample *sample)
{
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
        || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_I420)
        return {};
    GstVideoFrame in;
    if (!gst_video_frame_map(&in, &info, gst_sample_get_buffer(sample), GST_MAP_READ))
        return {};
    const int w = GST_VIDEO_INFO_WIDTH(&info);
    const int h = GST_VIDEO_INFO_HEIGHT(&info);
    QVideoFrame frame(QVideoFrameFormat(QSize(w, h), QVideoFrameFormat::Format_YUV420P));
    if (frame.map(QVideoFrame::WriteOnly)) {
        for (int plane = 0; plane < 3; ++plane) {
            // I420 chroma planes have half the height, rounded up: for h = 481 the first plane has
            // 481 rows and the other two (481 + 1) / 2 = 241. Rounding down would lose the last
            // chroma row.
            const int rows = plane == 0 ? h : (h + 1) / 2;
            const int from = GST_VIDEO_FRAME_PLANE_STRIDE(&in, plane);
            const int to = frame.bytesPerLine(plane);
            // The two sides may pad their rows differently, so rows are copied one at a time with
            // the smaller stride. With 640 bytes in the source and 768 in the target, 640 bytes
            // are copied and the target still advances by 768.
            const int bytes = std::min(from, to);
            const auto *src = static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&in, plane));
            uchar *dst = frame.bits(plane);
            for (int row = 0; row < rows; ++row)
                memcpy(dst + row * to, src + row * from, bytes);
        }
        frame.unmap();
    } else {
        frame = {};
    }
    // Reached on both branches above, because the input stays mapped whether or not the Qt frame
    // could be mapped.
    gst_video_frame_unmap(&in);
    return frame;
}

// What a track's streaming thread shares with the track: where buffers go (the senders'
// sources), whether they go at all, and whether someone watches the pictures.
struct Tap {
    std::atomic<MediaStreamTrack *> owner{nullptr}; // frames are posted to it
    bool video = false;
    std::atomic<bool> enabled{true};
    std::atomic<int> watchers{0};
    // Guards outlets, which the owner thread changes while the streaming thread walks it. The
    // streaming thread holds it during the pushes too, so once detach returns no further buffer
    // goes to that source from this tap.
    std::mutex mutex;
    std::vector<GstElement *> outlets; // appsrc elements, each with a reference

    ~Tap()
    {
        for (GstElement *e : outlets)
            gst_object_unref(e);
    }
    void attach(GstElement *src)
    {
        std::lock_guard lock(mutex);
        // The extra reference keeps the appsrc alive for as long as it is listed, even if its
        // pipeline is torn down first. detach or the destructor gives it back.
        outlets.push_back(GST_ELEMENT(gst_object_ref(src)));
    }
    void detach(GstElement *src)
    {
        std::lock_guard lock(mutex);
        for (auto it = outlets.begin(); it != outlets.end(); ++it) {
            if (*it == src) {
                gst_object_unref(*it);
                outlets.erase(it);
                return;
            }
        }
    }
};

// The track itself is the context, so a frame still queued when the track is destroyed is dropped
// instead of being emitted on a dead object.
void emitFrame(MediaStreamTrack *track, const QVideoFrame &frame)
{
    post(track, [track, frame] { Q_EMIT track->frame(frame); });
}

// Runs on the appsink's streaming thread for each new sample. It fans the buffer out to the
// attached senders and, for watched video, posts a picture to the owning track.
GstFlowReturn onSample(GstAppSink *sink, gpointer data)
{
    Tap *tap = static_cast<std::shared_ptr<Tap> *>(data)->get();
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    // A disabled track still pulls its samples and throws them away. The pipeline keeps running,
    // so enabling the track again takes effect with the next buffer.
    if (tap->enabled) {
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        {
            std::lock_guard lock(tap->mutex);
            for (GstElement *src : tap->outlets) {
                // The sender's source stamps the buffer with its own running time.
                GstBuffer *copy = gst_buffer_copy(buffer);
                // The capture pipeline's timestamps belong to its own clock base and mean nothing
                // in the peer's pipeline. Clearing them lets the appsrc, built with do-timestamp,
                // fill in fresh ones; the copy keeps this from touching the buffer other outlets
                // use.
                GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
                GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
                // The push takes over the copy, so it is not released here. The sender's appsrc is
                // leaky and drops old buffers when full, which keeps a slow encoder from holding
                // up capture while the lock is held.
                gst_app_src_push_buffer(GST_APP_SRC(src), copy);
            }
        }
        // Building a picture copies the whole frame, so it is done just while somebody watches.
        // Received audio and captured audio skip it because their tap is not marked as video.
        if (tap->video && tap->watchers > 0) {
            const QVideoFrame frame = toVideoFrame(sample);
            MediaStreamTrack *owner = tap->owner;
            if (frame.isValid() && owner)
                emitFrame(owner, frame);
        }
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// The matching release for the heap-held shared_ptr made in connectAppSink; the appsink calls it
// when it lets go of its callbacks.
void deleteTap(gpointer data)
{
    delete static_cast<std::shared_ptr<Tap> *>(data);
}

// Gives the appsink its own share of the tap, so that the streaming thread can go on using it even
// when the track object has been released. Call it before the pipeline starts, or the first
// samples arrive without a callback.
void connectAppSink(GstElement *appsink, const std::shared_ptr<Tap> &tap)
{
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks,
                               new std::shared_ptr<Tap>(tap), deleteTap);
}

// A local track (its own capture pipeline) or a received one (fed by the peer's pipeline).
class GstTrack final : public MediaStreamTrack {
public:
    // `pipeline`: the capture pipeline the track owns; none for a received track, which
    // the peer's decoder chain feeds through `tap`.
    GstTrack(TrackKind kind, QString deviceId, GstElement *pipeline,
             std::shared_ptr<Tap> tap = std::make_shared<Tap>())
        : _kind(kind), _deviceId(std::move(deviceId)), _pipeline(pipeline), _tap(std::move(tap))
    {
        // Counted across the whole process, so ids stay distinct between streams and peers: the
        // first track is gst-track-1. The counter is atomic because it is shared by all instances.
        static std::atomic<int> counter{0};
        _id = QStringLiteral("gst-track-%1").arg(++counter);
        // From here on the streaming thread can find the track. For a received track the tap is
        // older than this object, and pictures that arrive before this line have no owner and are
        // not posted.
        _tap->owner = this;
        _tap->video = kind == TrackKind::Video;
    }
    ~GstTrack() override
    {
        // Stopping comes first: bringing a capture pipeline to NULL ends its streaming thread, so
        // no sample callback of that pipeline is still running when the owner is cleared.
        stop();
        _tap->owner = nullptr;
    }

    QString id() const override { return _id; }
    TrackKind kind() const override { return _kind; }
    bool enabled() const override { return _tap->enabled; }
    void setEnabled(bool enabled) override { _tap->enabled = enabled; }
    // Ends capture for good, since the pipeline is released and not rebuilt. Calling it again is
    // harmless because the pointer is cleared; for a received track it just disables the tap, as
    // the peer owns the decoder chain.
    void stop() override
    {
        _tap->enabled = false;
        if (_pipeline) {
            gst_element_set_state(_pipeline, GST_STATE_NULL);
            gst_object_unref(_pipeline);
            _pipeline = nullptr;
        }
    }
    QVariantMap settings() const override
    {
        // Received tracks are created with an empty device id and so report no settings.
        if (_deviceId.isEmpty())
            return {};
        return {{QStringLiteral("deviceId"), _deviceId}};
    }
    // Counts watchers instead of keeping a flag, so calls have to be balanced. Two calls with true
    // and one with false leave 1, and pictures keep coming.
    void setFramesWanted(bool wanted) override { _tap->watchers += wanted ? 1 : -1; }

    const std::shared_ptr<Tap> &tap() const { return _tap; }

private:
    QString _id;
    TrackKind _kind;
    QString _deviceId;
    // Owned by the track; null for a received track and after stop.
    GstElement *_pipeline;
    std::shared_ptr<Tap> _tap;
};

// One outgoing media line: its appsrc takes the buffers of whichever track it sends.
class GstSender final : public RtpSender {
public:
    // Takes its own reference on the appsrc and attaches it to the track's tap at once, so buffers
    // can flow as soon as the sending chain runs.
    GstSender(QObject *context, GstElement *appsrc, TrackPtr track)
        : _context(context), _appsrc(GST_ELEMENT(gst_object_ref(appsrc)))
    {
        setTrack(std::move(track));
    }
    ~GstSender() override
    {
        // Detaches from the tap before giving up the appsrc, which also makes the tap drop the
        // reference it holds.
        setTrack(nullptr);
        gst_object_unref(_appsrc);
    }
    TrackPtr track() const override { return _track; }
    void replaceTrack(TrackPtr track, Callback<Nothing> done) override
    {
        // The encoder chain behind the appsrc is fixed to one kind, so a track of another kind is
        // refused. A null track is accepted and leaves the sender without input; with no current
        // track there is nothing to compare, and the new one is taken.
        if (track && track->kind() != (_track ? _track->kind() : track->kind())) {
            postOutcome(_context, std::move(done),
                        Outcome<Nothing>::failure(QStringLiteral("轨道类型不符")));
            return;
        }
        setTrack(std::move(track));
        postOutcome(_context, std::move(done), Outcome<Nothing>{});
    }
    // Moves the appsrc from the old track's tap to the new one's. The old track has to be detached
    // before the pointer is overwritten, or both tracks would feed the same source.
    void setTrack(TrackPtr track)
    {
        if (auto *old = dynamic_cast<GstTrack *>(_track.get()))
            old->tap()->detach(_appsrc);
        _track = std::move(track);
        if (auto *now = dynamic_cast<GstTrack *>(_track.get()))
            now->tap()->attach(_appsrc);
    }

private:
    QObject *_context;
    GstElement *_appsrc;
    TrackPtr _track;
};

// Used for the end of the capture chain and for the caps of the sender's appsrc. Only bare buffers
// travel between them, so both ends must describe the same format. Width 640, height 480 and 30
// fps give "video/x-raw,format=I420,width=640,height=480,framerate=30/1".
QString rawVideoCaps(const GstPlatformOptions &o)
{
    return QStringLiteral("video/x-raw,format=I420,width=%1,height=%2,framerate=%3/1")
        .arg(o.width)
        .arg(o.height)
        .arg(o.fps);
}

// Shared by openTrack and addTrack for the same reason as the video caps: the appsrc has to
// announce exactly what the capture chain delivers.
const char kRawAudioCaps[] = "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1";

// What a webrtcbin operation answers, read on GStreamer's thread.
struct Reply {
    // Null means success; callers test isNull to choose between the result and a failure.
    QString error;
    SessionDescription description;
    QList<StatsReport> stats;
};

class GstPeer;

// Travels with a promise to GStreamer's thread and is freed together with it. The callback there
// runs read, then passes peer along without using it, since the peer's members belong to the owner
// thread.
struct PromiseData {
    GstPeer *peer;
    QObject *context;
    quint64 id;
    std::function<Reply(const GstStructure *)> read;
};

// A connection around one pipeline that holds webrtcbin plus a bin for each sent or received media
// stream. Its members are used on the owner thread, apart from the atomic frame counter and the
// tap contents; the static signal handlers run on GStreamer's threads and post their findings to
// _context.
class GstPeer final : public PeerConnection {
public:
    GstPeer(const GstPlatformOptions &options, GstElement *pipeline, GstElement *webrtc)
        : _options(options), _pipeline(pipeline), _webrtc(webrtc),
          _remoteStream(std::make_shared<MediaStream>(QStringLiteral("remote")))
    {
        g_signal_connect(_webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidate), this);
        g_signal_connect(_webrtc, "notify::ice-connection-state", G_CALLBACK(onIceState), this);
        g_signal_connect(_webrtc, "notify::connection-state", G_CALLBACK(onPeerState), this);
        // The handlers are connected before createPeerConnection starts the pipeline, so no early
        // signal is missed. They carry a raw pointer to this object, which is why close must
        // disconnect them.
        g_signal_connect(_webrtc, "pad-added", G_CALLBACK(onPadAdded), this);
    }
    ~GstPeer() override { close(); }

    void setEvents(PeerEvents events) override { _events = std::move(events); }

    // Builds the encoding chain for the track's kind, links it to a new webrtcbin sink pad and
    // registers a sender that feeds it. It returns false, leaving no bin and no sender behind,
    // when the chain cannot be built or linked.
    bool addTrack(const TrackPtr &track, const StreamPtr &) override
    {
        if (_closed || !track)
            return false;
        const bool video = track->kind() == TrackKind::Video;
        // The encoder settings favour speed over compression. With keyframe-max-dist=60 a video at
        // 30 fps gets a key frame at least every 2 seconds, and the leaky appsrc discards old
        // input instead of building up delay.
        const QString description = video
            ? QStringLiteral("appsrc name=src is-live=true format=time do-timestamp=true "
                             "max-buffers=4 leaky-type=downstream ! queue ! "
                             "vp8enc deadline=1 cpu-used=8 end-usage=cbr target-bitrate=900000 "
                             "keyframe-max-dist=60 error-resilient=partitions ! "
                             "rtpvp8pay picture-id-mode=15-bit ! capsfilter caps=\"application/x-rtp,"
                             "media=video,encoding-name=VP8,payload=%1\"")
                  .arg(kVideoPayload)
            : QStringLiteral("appsrc name=src is-live=true format=time do-timestamp=true "
                             "max-buffers=8 leaky-type=downstream ! queue ! audioconvert ! "
                             "audioresample ! opusenc ! rtpopuspay ! capsfilter caps=\"application/x-rtp,"
                             "media=audio,encoding-name=OPUS,payload=%1\"")
                  .arg(kAudioPayload);
        GstElement *bin = parseBin(description);
        if (!bin)
            return false;
        GstElement *src = gst_bin_get_by_name(GST_BIN(bin), "src");
        GstCaps *caps = gst_caps_from_string(
            video ? rawVideoCaps(_options).toUtf8().constData() : kRawAudioCaps);
        // The appsrc must know its format before the first buffer, because the buffers that
        // onSample pushes carry no caps of their own.
        g_object_set(src, "caps", caps, nullptr);
        gst_caps_unref(caps);
        // The bin has to join the pipeline before its pad is linked: GStreamer refuses links
        // between elements without a common parent. The pipeline also takes ownership here, so
        // removing the bin below is what frees it.
        gst_bin_add(GST_BIN(_pipeline), bin);
        GstPad *out = gst_element_get_static_pad(bin, "src");
        GstPad *in = gst_element_request_pad_simple(_webrtc, "sink_%u");
        const bool linked = in && gst_pad_link(out, in) == GST_PAD_LINK_OK;
        gst_object_unref(out);
        if (in)
            gst_object_unref(in);
        if (!linked) {
            gst_element_set_state(bin, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(_pipeline), bin);
            gst_object_unref(src);
            return false;
        }
        // An element added to a running pipeline stays stopped until it is told to follow its
        // parent's state.
        gst_element_sync_state_with_parent(bin);
        // The sender takes its own reference on src, so the local one can be dropped right after.
        _senders.append(std::make_shared<GstSender>(&_context, src, track));
        gst_object_unref(src);
        (video ? _sendsVideo : _sendsAudio) = true;
        return true;
    }

    void createOffer(const QVariantMap &options, Callback<SessionDescription> done) override
    {
        // A kind we want to receive but do not send needs a receive-only media line.
        if (options.value(QStringLiteral("offerToReceiveAudio")).toInt() == 1)
            ensureReceiver(TrackKind::Audio);
        // The option counts when it converts to 1, which also holds for a boolean true.
        // ensureReceiver adds nothing for a kind that already has a media line, so repeated offers
        // do not pile up lines.
        if (options.value(QStringLiteral("offerToReceiveVideo")).toInt() == 1)
            ensureReceiver(TrackKind::Video);
        // webrtcbin 1.22 ignores "ice-restart": the offer renegotiates with the same
        // credentials and gathers nothing new.
        GstStructure *opts = gst_structure_new(
            "options", "ice-restart", G_TYPE_BOOLEAN,
            gboolean(options.value(QStringLiteral("iceRestart")).toBool()), nullptr);
        // negotiate takes over opts and frees it on both of its paths.
        negotiate("create-offer", opts, "offer", SdpType::Offer, std::move(done));
    }

    void createAnswer(const QVariantMap &, Callback<SessionDescription> done) override
    {
        negotiate("create-answer", nullptr, "answer", SdpType::Answer, std::move(done));
    }

    void setLocalDescription(const SessionDescription &d, Callback<Nothing> done) override
    {
        setDescription("set-local-description", d, std::move(done));
    }
    void setRemoteDescription(const SessionDescription &d, Callback<Nothing> done) override
    {
        setDescription("set-remote-description", d, std::move(done));
    }

    void addCandidate(const IceCandidate &c, Callback<Nothing> done) override
    {
        if (_closed) {
            postOutcome(&_context, std::move(done), closedFailure<Nothing>());
            return;
        }
        // The media line is chosen in three steps: the given index, then the mid looked up in the
        // remote description, then 0. A candidate with just mid "1" whose line comes second in the
        // description gets index 1.
        int index = c.sdpMLineIndex.value_or(-1);
        if (index < 0 && c.sdpMid)
            index = remoteIndexOfMid(*c.sdpMid);
        // Under max-bundle every media line shares one transport: the first one will do.
        if (index < 0)
            index = 0;
        QString line = c.candidate.trimmed();
        // Accepts a candidate copied as a whole SDP attribute line by cutting the two characters
        // "a=" off the front.
        if (line.startsWith(QLatin1String("a=")))
            line = line.mid(2);
        g_signal_emit_by_name(_webrtc, "add-ice-candidate", guint(index),
                              line.toUtf8().constData());
        // Reports that the candidate was handed over; it does not wait for webrtcbin to judge it.
        postOutcome(&_context, std::move(done), Outcome<Nothing>{});
    }

    void restartIce() override {}

    void getStats(Callback<QList<StatsReport>> done) override
    {
        if (_closed) {
            postOutcome(&_context, std::move(done), closedFailure<QList<StatsReport>>());
            return;
        }
        // The counter is read at request time and captured by value, so that read, which runs on
        // GStreamer's thread, has no need to reach into the peer.
        const qint64 frames = _framesDecoded;
        auto read = [frames](const GstStructure *reply) {
            Reply r;
            if (reply)
                r.stats = readStats(reply, frames);
            return r;
        };
        GstPromise *promise = promiseFor(
            [done = std::move(done)](const Reply &r) {
                done(r.error.isNull() ? Outcome<QList<StatsReport>>{r.stats, {}}
                                      : Outcome<QList<StatsReport>>::failure(r.error));
            },
            read);
        g_signal_emit_by_name(_webrtc, "get-stats", nullptr, promise);
        gst_promise_unref(promise); // webrtcbin holds its own reference until it answers
    }

    QList<SenderPtr> senders() const override
    {
        QList<SenderPtr> out;
        for (const auto &s : _senders)
            out.append(s);
        return out;
    }

    std::optional<IceConnectionState> iceConnectionState() const override
    {
        // After close the pipeline is released and webrtcbin with it, so the state must be
        // answered from the flag without touching _webrtc.
        if (_closed)
            return IceConnectionState::Closed;
        GstWebRTCICEConnectionState s;
        g_object_get(_webrtc, "ice-connection-state", &s, nullptr);
        return toIceState(s);
    }

    std::optional<SignalingState> signalingState() const override
    {
        if (_closed)
            return SignalingState::Closed;
        GstWebRTCSignalingState s;
        g_object_get(_webrtc, "signaling-state", &s, nullptr);
        switch (s) {
        case GST_WEBRTC_SIGNALING_STATE_STABLE: return SignalingState::Stable;
        case GST_WEBRTC_SIGNALING_STATE_CLOSED: return SignalingState::Closed;
        case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_OFFER: return SignalingState::HaveLocalOffer;
        case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_OFFER: return SignalingState::HaveRemoteOffer;
        case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_PRANSWER:
            return SignalingState::HaveLocalPranswer;
        case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_PRANSWER:
            return SignalingState::HaveRemotePranswer;
        }
        // Reached for a value the switch does not know; the caller then gets no state instead of a
        // wrong one.
        return std::nullopt;
    }

    // Tears the connection down once; later calls, including the one from the destructor, return
    // at the flag. The order matters: silence the callbacks, stop the threads, drop senders and
    // tracks, release the pipeline, and then answer what is still pending.
    void close() override
    {
        if (_closed)
            return;
        _closed = true;
        _events = {};
        // Must come before the state change below, because shutting down alters webrtcbin's state
        // properties and would call the handlers again.
        g_signal_handlers_disconnect_by_data(_webrtc, this);
        // Stops every streaming thread: nothing is posted from GStreamer after this.
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        _senders.clear();
        for (const auto &t : _remoteTracks)
            t->stop();
        gst_object_unref(_pipeline);
        // Operations still waiting get their answer: the connection is closed.
        auto waiting = std::exchange(_pending, {});
        for (auto &[id, done] : waiting) {
            Reply r;
            r.error = QStringLiteral("连接已关闭");
            // Queued on the application object and not on _context: when close runs from the
            // destructor, _context is about to die and would take the answers with it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [done = std::move(done), r] { done(r); },
                Qt::QueuedConnection);
        }
    }

    // Called on the owner thread with what a promise answered.
    void complete(quint64 id, const Reply &reply)
    {
        auto it = _pending.find(id);
        // An unknown id means that close has already answered this operation.
        if (it == _pending.end())
            return;
        auto done = std::move(it->second);
        // The entry is removed before the callback runs, so the callback may start another
        // operation or close the connection without disturbing this lookup.
        _pending.erase(it);
        done(reply);
    }

private:
    template <typename T>
    static Outcome<T> closedFailure()
    {
        return Outcome<T>::failure(QStringLiteral("连接已关闭"));
    }

    static GstElement *parseBin(const QString &description)
    {
        GError *error = nullptr;
        // TRUE turns the unlinked ends of the chain into pads of the bin, named "sink" and "src",
        // which addTrack and onPadAdded fetch by those names.
        GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(),
                                                         TRUE, &error);
        if (error) {
            qWarning("webrtc: cannot build %s: %s", qPrintable(description), error->message);
            g_error_free(error);
            // The parser can report an error and still return a partly built bin, so both have to
            // be released.
            if (bin)
                gst_object_unref(bin);
            return nullptr;
        }
        return bin;
    }

    // A promise that answers `done` on the owner thread. The caller hands it to webrtcbin,
    // which takes its own reference, and then drops the one returned here.
    GstPromise *promiseFor(std::function<void(const Reply &)> done,
                           std::function<Reply(const GstStructure *)> read)
    {
        // Ids start at 1 and are not reused. The callback is filed before the caller emits its
        // signal, since webrtcbin may answer from another thread straight away.
        const quint64 id = ++_nextId;
        _pending.emplace(id, std::move(done));
        auto *data = new PromiseData{this, &_context, id, std::move(read)};
        return gst_promise_new_with_change_func(
            [](GstPromise *promise, gpointer user) {
                auto *data = static_cast<PromiseData *>(user);
                Reply r;
                // The change function runs once the promise has settled, so this wait returns at
                // once and just tells a real reply from an interrupted or expired promise.
                if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
                    r.error = QStringLiteral("操作被中断");
                } else {
                    const GstStructure *reply = gst_promise_get_reply(promise);
                    GError *error = nullptr;
                    // webrtcbin also answers a failed operation with a reply, one that carries an
                    // "error" field. Without this check a failed description change would count as
                    // success, because its read ignores the reply.
                    if (reply && gst_structure_has_field(reply, "error")) {
                        gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
                        r.error = QString::fromUtf8(error ? error->message : "webrtcbin error");
                        if (error)
                            g_error_free(error);
                    } else {
                        // The reply belongs to the promise and goes away with it, so read has to
                        // turn it into plain Qt values here, before anything is posted.
                        r = data->read(reply);
                    }
                }
                GstPeer *peer = data->peer;
                const quint64 id = data->id;
                post(data->context, [peer, id, r] { peer->complete(id, r); });
            },
            data, [](gpointer user) { delete static_cast<PromiseData *>(user); });
    }

    // Shared by createOffer and createAnswer: emits the signal and pulls the session description
    // out of the reply field named by field. It owns options, which may be null, and frees them
    // also when the connection is closed.
    void negotiate(const char *signal, GstStructure *options, const char *field, SdpType type,
                   Callback<SessionDescription> done)
    {
        if (_closed) {
            if (options)
                gst_structure_free(options);
            postOutcome(&_context, std::move(done), closedFailure<SessionDescription>());
            return;
        }
        const std::string key = field;
        auto read = [key, type](const GstStructure *reply) {
            Reply r;
            GstWebRTCSessionDescription *desc = nullptr;
            if (reply)
                gst_structure_get(reply, key.c_str(), GST_TYPE_WEBRTC_SESSION_DESCRIPTION,
                                  &desc, nullptr);
            // A reply without the expected field is turned into a failure, so the caller does not
            // receive an empty description as a success.
            if (!desc) {
                r.error = QStringLiteral("没有生成会话描述");
                return r;
            }
            r.description = {fromGChar(gst_sdp_message_as_text(desc->sdp)), type};
            gst_webrtc_session_description_free(desc);
            return r;
        };
        GstPromise *promise = promiseFor(
            [done = std::move(done)](const Reply &r) {
                done(r.error.isNull() ? Outcome<SessionDescription>{r.description, {}}
                                      : Outcome<SessionDescription>::failure(r.error));
            },
            read);
        g_signal_emit_by_name(_webrtc, signal, options, promise);
        gst_promise_unref(promise); // webrtcbin holds its own reference until it answers
        if (options)
            gst_structure_free(options);
    }

    // Parses the SDP and hands it to webrtcbin as the local or remote description, depending on
    // signal. Text that does not parse, or that has no media line, is refused here before
    // webrtcbin sees it.
    void setDescription(const char *signal, const SessionDescription &d, Callback<Nothing> done)
    {
        if (_closed) {
            postOutcome(&_context, std::move(done), closedFailure<Nothing>());
            return;
        }
        GstSDPMessage *sdp = nullptr;
        const QByteArray text = d.sdp.toUtf8();
        if (gst_sdp_message_new_from_text(text.constData(), &sdp) != GST_SDP_OK || !sdp
            || gst_sdp_message_medias_len(sdp) == 0) {
            if (sdp)
                gst_sdp_message_free(sdp);
            postOutcome(&_context, std::move(done),
                        Outcome<Nothing>::failure(QStringLiteral("SDP 无法解析")));
            return;
        }
        // The new description takes over sdp, so freeing desc below releases both. A type other
        // than Offer is applied as an answer.
        GstWebRTCSessionDescription *desc = gst_webrtc_session_description_new(
            d.type == SdpType::Offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER,
            sdp);
        GstPromise *promise = promiseFor(
            [done = std::move(done)](const Reply &r) {
                done(r.error.isNull() ? Outcome<Nothing>{} : Outcome<Nothing>::failure(r.error));
            },
            [](const GstStructure *) { return Reply(); });
        g_signal_emit_by_name(_webrtc, signal, desc, promise);
        gst_promise_unref(promise); // webrtcbin holds its own reference until it answers
        gst_webrtc_session_description_free(desc);
    }

    // Adds a receive-only media line for a kind that has none yet. The flag is set here as well as
    // in addTrack, so it really means that the kind has a line, and a second offer finds it set.
    void ensureReceiver(TrackKind kind)
    {
        bool &has = kind == TrackKind::Video ? _sendsVideo : _sendsAudio;
        if (has)
            return;
        has = true;
        // The (string) cast matters for encoding-params: a bare 2 would be read as an integer and
        // would not match the text value that RTP caps use. Opus is described with two channels in
        // SDP even when the audio is mono.
        const QString caps = kind == TrackKind::Video
            ? QStringLiteral("application/x-rtp,media=video,encoding-name=VP8,payload=%1,"
                             "clock-rate=90000")
                  .arg(kVideoPayload)
            : QStringLiteral("application/x-rtp,media=audio,encoding-name=OPUS,payload=%1,"
                             "clock-rate=48000,encoding-params=(string)2")
                  .arg(kAudioPayload);
        GstCaps *c = gst_caps_from_string(caps.toUtf8().constData());
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        g_signal_emit_by_name(_webrtc, "add-transceiver",
                              GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, c, &transceiver);
        gst_caps_unref(c);
        // The signal returns a reference of our own, which is not needed: webrtcbin keeps the
        // transceiver.
        if (transceiver)
            gst_object_unref(transceiver);
    }

    int remoteIndexOfMid(const QString &mid) const
    {
        GstWebRTCSessionDescription *desc = nullptr;
        g_object_get(_webrtc, "remote-description", &desc, nullptr);
        int found = -1;
        if (desc) {
            for (guint i = 0; i < gst_sdp_message_medias_len(desc->sdp); ++i) {
                const char *m = gst_sdp_media_get_attribute_val(
                    gst_sdp_message_get_media(desc->sdp, i), "mid");
                if (m && mid == QLatin1String(m)) {
                    found = int(i);
                    break;
                }
            }
            gst_webrtc_session_description_free(desc);
        }
        return found;
    }

    // Used by the getter and by onIceState. A value outside the known list gives no state, and
    // onIceState then reports nothing.
    static std::optional<IceConnectionState> toIceState(GstWebRTCICEConnectionState s)
    {
        switch (s) {
        case GST_WEBRTC_ICE_CONNECTION_STATE_NEW: return IceConnectionState::New;
        case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING: return IceConnectionState::Checking;
        case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED: return IceConnectionState::Connected;
        case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED: return IceConnectionState::Completed;
        case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED: return IceConnectionState::Failed;
        case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED:
            return IceConnectionState::Disconnected;
        case GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED: return IceConnectionState::Closed;
        }
        return std::nullopt;
    }

    // Maps webrtcbin's reports onto the usual names. Under max-bundle both received streams
    // may claim one kind: the RTP clock rate tells them apart (90 kHz video, 48 kHz audio).
    static QList<StatsReport> readStats(const GstStructure *reply, qint64 framesDecoded)
    {
        // The codec entries of our own senders carry their ssrc and clock rate: the fall-back
        // for a stream whose source statistics do not give its clock rate yet.
        std::map<guint, gint> codecRate;
        std::vector<const GstStructure *> streams;
        const int n = gst_structure_n_fields(reply);
        // This first pass just collects. A stream may be listed before the codec entry that
        // explains it, so kinds are worked out once the codec rates are known.
        for (int i = 0; i < n; ++i) {
            const GValue *value =
                gst_structure_get_value(reply, gst_structure_nth_field_name(reply, i));
            // The reply can hold plain values beside the per-object structures; those are not
            // reports and are skipped.
            if (!GST_VALUE_HOLDS_STRUCTURE(value))
                continue;
            const GstStructure *s = gst_value_get_structure(value);
            GstWebRTCStatsType type;
            if (!gst_structure_get(s, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr))
                continue;
            guint ssrc = 0;
            guint rate = 0;
            if (type == GST_WEBRTC_STATS_CODEC && gst_structure_get_uint(s, "ssrc", &ssrc)
                && gst_structure_get_uint(s, "clock-rate", &rate))
                codecRate[ssrc] = gint(rate);
            if (type == GST_WEBRTC_STATS_INBOUND_RTP || type == GST_WEBRTC_STATS_OUTBOUND_RTP)
                streams.push_back(s);
        }

        QList<StatsReport> out;
        for (const GstStructure *s : streams) {
            GstWebRTCStatsType type;
            gst_structure_get(s, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr);
            const bool inbound = type == GST_WEBRTC_STATS_INBOUND_RTP;
            gint clockRate = 0;
            GstStructure *source = nullptr;
            if (gst_structure_get(s, "gst-rtpsource-stats", GST_TYPE_STRUCTURE, &source, nullptr)
                && source) {
                gst_structure_get_int(source, "clock-rate", &clockRate);
                gst_structure_free(source);
            }
            guint ssrc = 0;
            // A rate other than 90000 or 48000 counts as unknown. If the source statistics give 0
            // and a codec entry with the same ssrc says 90000, the stream becomes video.
            if (clockRate != 90000 && clockRate != 48000 && gst_structure_get_uint(s, "ssrc", &ssrc)
                && codecRate.contains(ssrc))
                clockRate = codecRate[ssrc];
            QString kind;
            if (clockRate == 90000)
                kind = QStringLiteral("video");
            else if (clockRate == 48000)
                kind = QStringLiteral("audio");
            else if (const char *k = gst_structure_get_string(s, "kind"))
                kind = QString::fromUtf8(k);
            StatsReport report{{QStringLiteral("type"), inbound ? QStringLiteral("inbound-rtp")
                                                                : QStringLiteral("outbound-rtp")},
                               {QStringLiteral("kind"), kind}};
            // Stays 0 when the report lacks the byte field, so the entry is present either way.
            guint64 bytes = 0;
            if (inbound) {
                gst_structure_get_uint64(s, "bytes-received", &bytes);
                report.insert(QStringLiteral("bytesReceived"), qint64(bytes));
                if (kind == QLatin1String("video"))
                    report.insert(QStringLiteral("framesDecoded"), framesDecoded);
            } else {
                gst_structure_get_uint64(s, "bytes-sent", &bytes);
                report.insert(QStringLiteral("bytesSent"), qint64(bytes));
            }
            out.append(report);
        }
        return out;
    }

    // GStreamer's threads -> the owner thread.
    static void onIceCandidate(GstElement *webrtc, guint mline, gchar *candidate, gpointer user)
    {
        auto *self = static_cast<GstPeer *>(user);
        IceCandidate c;
        c.candidate = QString::fromUtf8(candidate);
        c.sdpMLineIndex = int(mline);
        GstWebRTCSessionDescription *desc = nullptr;
        // The signal names just the line index, so the mid is looked up in the local description.
        // The property hands out a copy that must be freed; without a description or a mid, sdpMid
        // stays unset.
        g_object_get(webrtc, "local-description", &desc, nullptr);
        if (desc) {
            if (mline < gst_sdp_message_medias_len(desc->sdp)) {
                if (const char *mid = gst_sdp_media_get_attribute_val(
                        gst_sdp_message_get_media(desc->sdp, mline), "mid"))
                    c.sdpMid = QString::fromUtf8(mid);
            }
            gst_webrtc_session_description_free(desc);
        }
        post(&self->_context, [self, c] {
            // The check is repeated on the owner thread because close may have run between the
            // post and the delivery.
            if (!self->_closed && self->_events.iceCandidate)
                self->_events.iceCandidate(c);
        });
    }

    static void onIceState(GstElement *webrtc, GParamSpec *, gpointer user)
    {
        auto *self = static_cast<GstPeer *>(user);
        GstWebRTCICEConnectionState s;
        // The notification carries no value, so the state is read back from the element.
        g_object_get(webrtc, "ice-connection-state", &s, nullptr);
        const auto state = toIceState(s);
        if (!state)
            return;
        post(&self->_context, [self, state] {
            if (!self->_closed && self->_events.iceConnectionState)
                self->_events.iceConnectionState(*state);
        });
    }

    static void onPeerState(GstElement *webrtc, GParamSpec *, gpointer user)
    {
        auto *self = static_cast<GstPeer *>(user);
        GstWebRTCPeerConnectionState s;
        g_object_get(webrtc, "connection-state", &s, nullptr);
        // Unlike the ICE mapping, a value the switch does not know is reported as New instead of
        // being left out.
        PeerConnectionState state = PeerConnectionState::New;
        switch (s) {
        case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: state = PeerConnectionState::New; break;
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
            state = PeerConnectionState::Connecting;
            break;
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
            state = PeerConnectionState::Connected;
            break;
        case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
            state = PeerConnectionState::Disconnected;
            break;
        case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: state = PeerConnectionState::Failed; break;
        case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: state = PeerConnectionState::Closed; break;
        }
        post(&self->_context, [self, state] {
            if (!self->_closed && self->_events.connectionState)
                self->_events.connectionState(state);
        });
    }

    // Counts frames as they leave the decoder, before the appsink may drop some, so the figure is
    // of decoded frames and not of shown ones. It runs on the streaming thread, hence the atomic
    // counter.
    static GstPadProbeReturn countDecoded(GstPad *, GstPadProbeInfo *, gpointer user)
    {
        ++static_cast<GstPeer *>(user)->_framesDecoded;
        return GST_PAD_PROBE_OK;
    }

    // Received media: the decoder chain is linked here, on the streaming thread; the track
    // that shows it is made on the owner thread.
    static void onPadAdded(GstElement *, GstPad *pad, gpointer user)
    {
        auto *self = static_cast<GstPeer *>(user);
        // webrtcbin also announces the sink pads that addTrack requests; those carry outgoing
        // media and must not get a decoder.
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        GstCaps *caps = gst_pad_get_current_caps(pad);
        // The pad may not have fixed caps yet at this moment; the query then tells what it can
        // carry.
        if (!caps)
            caps = gst_pad_query_caps(pad, nullptr);
        const char *media = caps && !gst_caps_is_empty(caps)
            ? gst_structure_get_string(gst_caps_get_structure(caps, 0), "media")
            : nullptr;
        // media points into the caps, so the comparisons have to be finished before the caps are
        // released.
        const bool video = media && strcmp(media, "video") == 0;
        const bool audio = media && strcmp(media, "audio") == 0;
        if (caps)
            gst_caps_unref(caps);
        if (!video && !audio)
            return;
        // Video is converted to I420, the one format toVideoFrame accepts, and its appsink keeps
        // just the newest frame. Audio ends in a sink inside the chain, so it does not pass
        // through the tap.
        const QString description = video
            ? QStringLiteral("queue ! rtpvp8depay ! vp8dec name=dec ! videoconvert ! "
                             "video/x-raw,format=I420 ! "
                             "appsink name=out sync=false max-buffers=1 drop=true")
            : QStringLiteral("queue ! rtpopusdepay ! opusdec ! audioconvert ! audioresample ! %1")
                  .arg(self->_options.playAudio ? QStringLiteral("autoaudiosink")
                                                : QStringLiteral("fakesink sync=false async=false"));
        GstElement *bin = parseBin(description);
        if (!bin)
            return;
        auto tap = std::make_shared<Tap>();
        tap->video = video;
        if (video) {
            GstElement *dec = gst_bin_get_by_name(GST_BIN(bin), "dec");
            GstPad *decoded = gst_element_get_static_pad(dec, "src");
            // The probe and the sample callback are installed before the chain starts, so the
            // first decoded frame is counted and delivered too.
            gst_pad_add_probe(decoded, GST_PAD_PROBE_TYPE_BUFFER, countDecoded, self, nullptr);
            gst_object_unref(decoded);
            gst_object_unref(dec);
            GstElement *out = gst_bin_get_by_name(GST_BIN(bin), "out");
            connectAppSink(out, tap);
            gst_object_unref(out);
        }
        gst_bin_add(GST_BIN(self->_pipeline), bin);
        // The chain is started before it is linked: pads of a stopped element refuse data, and the
        // stream behind webrtcbin's pad could stop with a flushing error.
        gst_element_sync_state_with_parent(bin);
        GstPad *sink = gst_element_get_static_pad(bin, "sink");
        gst_pad_link(pad, sink);
        gst_object_unref(sink);
        // The lambda shares the tap, so it lives on until the track takes it over on the owner
        // thread.
        post(&self->_context, [self, tap, video] { self->addRemoteTrack(tap, video); });
    }

    // Wraps the tap in a track, files it in the one stream named "remote" and then announces it.
    // The track is stored before the event runs, so a handler already finds it in the stream.
    void addRemoteTrack(const std::shared_ptr<Tap> &tap, bool video)
    {
        if (_closed)
            return;
        auto track = std::make_shared<GstTrack>(video ? TrackKind::Video : TrackKind::Audio,
                                                QString(), nullptr, tap);
        _remoteTracks.push_back(track);
        _remoteStream->addTrack(track);
        if (_events.track)
            _events.track(track, {_remoteStream});
    }

    GstPlatformOptions _options;
    // Lives on the thread that created the peer, which makes that the owner thread. Calls queued
    // on it vanish when the peer is destroyed, so the raw self pointers in them are not used
    // afterwards.
    QObject _context;
    // The pipeline reference is owned and released in close. _webrtc is borrowed from the pipeline
    // and must not be used after that.
    GstElement *_pipeline;
    GstElement *_webrtc;
    PeerEvents _events;
    StreamPtr _remoteStream;
    QList<std::shared_ptr<GstSender>> _senders;
    // Kept until the connection is gone: their decoder chains post to them until then.
    std::vector<std::shared_ptr<GstTrack>> _remoteTracks;
    std::map<quint64, std::function<void(const Reply &)>> _pending;
    quint64 _nextId = 0;
    std::atomic<qint64> _framesDecoded{0};
    // Set by addTrack and also by ensureReceiver, so true means that the kind has a media line,
    // not that something is being sent.
    bool _sendsAudio = false;
    bool _sendsVideo = false;
    bool _closed = false;
};

// Passes on the translated addresses: one STUN server, because webrtcbin has a single property for
// it, and TURN servers one by one through a signal.
void configureIceServers(GstElement *webrtc, const QVariantList &servers)
{
    const WebrtcbinIceServers ice = webrtcbinIceServers(servers);
    if (!ice.stun.isEmpty())
        g_object_set(webrtc, "stun-server", ice.stun.toUtf8().constData(), nullptr);
    for (const QString &uri : ice.turn) {
        gboolean added = FALSE;
        g_signal_emit_by_name(webrtc, "add-turn-server", uri.toUtf8().constData(), &added);
    }
}

// ICE never asks the router for a port (UPnP); given addresses, it gathers on those alone.
void restrictIce(GstElement *webrtc, const QStringList &addresses)
{
    GObject *ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (!ice)
        return;
    NiceAgent *agent = nullptr;
    // Asks whether the property exists before reading it, because an ICE object of another kind
    // may not have it. In that case nothing is restricted and the function just releases the
    // object.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent"))
        g_object_get(ice, "agent", &agent, nullptr);
    if (agent) {
        g_object_set(agent, "upnp", FALSE, nullptr);
        for (const QString &text : addresses) {
            NiceAddress address;
            nice_address_init(&address);
            // Text that is not a numeric address is skipped. If no address is added, the agent
            // gathers on the interfaces it finds itself.
            if (nice_address_set_from_string(&address, text.toUtf8().constData()))
                nice_agent_add_local_address(agent, &address);
        }
        g_object_unref(agent);
    }
    g_object_unref(ice);
}

class GstPlatform final : public MediaPlatform {
public:
    explicit GstPlatform(GstPlatformOptions options) : _options(std::move(options)) {}
    ~GstPlatform() override
    {
        for (auto &[id, device] : _devices)
            gst_object_unref(device);
    }

    Outcome<PeerPtr> createPeerConnection(const QVariantMap &configuration) override
    {
        ensureInit();
        GstElement *webrtc = gst_element_factory_make("webrtcbin", nullptr);
        // Checked before the pipeline is made, so a missing plugin leaves nothing to clean up.
        if (!webrtc)
            return Outcome<PeerPtr>::failure(QStringLiteral("缺少 webrtcbin 组件"));
        GstElement *pipeline = gst_pipeline_new(nullptr);
        muteBus(pipeline);
        gst_bin_add(GST_BIN(pipeline), webrtc);
        g_object_set(webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency",
                     100, nullptr);
        // Restricted to given addresses (tests), the connection uses no outside server.
        if (_options.localAddresses.isEmpty())
            configureIceServers(webrtc,
                                configuration.value(QStringLiteral("iceServers")).toList());
        // Has to happen before the pipeline starts and gathering can begin, or addresses outside
        // the list could already be in use.
        restrictIce(webrtc, _options.localAddresses);
        auto peer = std::make_shared<GstPeer>(_options, pipeline, webrtc);
        // On failure the local peer is the last owner, so returning destroys it, and its close
        // stops and releases the pipeline.
        if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return Outcome<PeerPtr>::failure(QStringLiteral("无法启动 WebRTC 管线"));
        return {peer, {}};
    }

    // Opens microphone and camera as asked, as one unit: if the camera fails, a microphone opened
    // just before is stopped again and the caller gets the failure alone. If neither is asked for,
    // the stream is empty and the call succeeds.
    void getUserMedia(const QVariantMap &constraints, Callback<StreamPtr> done) override
    {
        ensureInit();
        const bool audio = constraints.value(QStringLiteral("audio")).toBool();
        const QVariant videoValue = constraints.value(QStringLiteral("video"));
        // The type is tested because a map does not convert to true. A map of constraints, even an
        // empty one, thus asks for video just as a plain true does.
        const bool video = videoValue.typeId() == QMetaType::QVariantMap || videoValue.toBool();
        const QString cameraId = videoValue.toMap().value(QStringLiteral("deviceId")).toString();
        auto stream = std::make_shared<MediaStream>(QStringLiteral("local"));
        QString failure;
        if (audio) {
            TrackPtr track = openTrack(TrackKind::Audio, QString(), &failure);
            if (track)
                stream->addTrack(track);
        }
        if (video && failure.isNull()) {
            TrackPtr track = openTrack(TrackKind::Video, cameraId, &failure);
            if (track)
                stream->addTrack(track);
        }
        if (!failure.isNull()) {
            for (const TrackPtr &t : stream->tracks())
                t->stop();
            postOutcome(QCoreApplication::instance(), std::move(done),
                        Outcome<StreamPtr>::failure(failure));
            return;
        }
        // The application object is the context, so the answer arrives on its thread and does not
        // depend on this platform object staying alive.
        postOutcome(QCoreApplication::instance(), std::move(done), Outcome<StreamPtr>{stream, {}});
    }

    void enumerateDevices(Callback<QList<MediaDeviceInfo>> done) override
    {
        ensureInit();
        QList<MediaDeviceInfo> out;
        if (_options.testSources) {
            out.append({QStringLiteral("test-microphone"), QStringLiteral("audioinput"),
                        QStringLiteral("Test tone")});
            // These ids are the ones openTrack understands, so a listed test device can be passed
            // back as deviceId.
            for (int i = 0; i < 2; ++i)
                out.append({QStringLiteral("test-camera-%1").arg(i), QStringLiteral("videoinput"),
                            QStringLiteral("Test pattern %1").arg(i)});
        } else {
            refreshDevices();
            for (const auto &[id, device] : _devices) {
                const bool video = gst_device_has_classes(device, "Video/Source");
                out.append({id, video ? QStringLiteral("videoinput") : QStringLiteral("audioinput"),
                            fromGChar(gst_device_get_display_name(device))});
            }
        }
        postOutcome(QCoreApplication::instance(), std::move(done),
                    Outcome<QList<MediaDeviceInfo>>{out, {}});
    }

private:
    // GStreamer starts with the first call, not with the program: most sessions make none.
    static void ensureInit()
    {
        // The static makes the initialisation run once for the whole process, however many
        // platforms or calls there are.
        static const bool ready = gst_init_check(nullptr, nullptr, nullptr);
        Q_UNUSED(ready);
    }

    // The capture devices by id: the device node where it has one, else its name.
    void refreshDevices()
    {
        // The list is rebuilt from nothing on each call, so unplugged devices disappear. The map
        // owns one reference for each device, which is given back before clearing.
        for (auto &[id, device] : _devices)
            gst_object_unref(device);
        _devices.clear();
        GstDeviceMonitor *monitor = gst_device_monitor_new();
        gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
        gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
        if (gst_device_monitor_start(monitor)) {
            GList *devices = gst_device_monitor_get_devices(monitor);
            for (GList *l = devices; l; l = l->next) {
                auto *device = GST_DEVICE(l->data);
                GstStructure *props = gst_device_get_properties(device);
                QString id;
                if (props) {
                    // The keys are tried in this order and the first one present wins. A device
                    // with both device.path and node.name is known by its path.
                    for (const char *key : {"device.path", "api.v4l2.path", "node.name"}) {
                        if (const char *v = gst_structure_get_string(props, key)) {
                            id = QString::fromUtf8(v);
                            break;
                        }
                    }
                    gst_structure_free(props);
                }
                if (id.isEmpty())
                    id = fromGChar(gst_device_get_display_name(device));
                // If two devices share an id, the one listed first is kept. The map takes its own
                // reference, because the list and its references are freed below.
                if (!_devices.contains(id))
                    _devices.emplace(id, GST_DEVICE(gst_object_ref(device)));
            }
            g_list_free_full(devices, gst_object_unref);
            gst_device_monitor_stop(monitor);
        }
        gst_object_unref(monitor);
    }

    // Builds and starts a capture pipeline: source, conversion to the raw caps the senders expect,
    // then an appsink feeding the track's tap. On failure it returns null and sets *failure, which
    // getUserMedia uses to decide the outcome.
    TrackPtr openTrack(TrackKind kind, const QString &deviceId, QString *failure)
    {
        const bool video = kind == TrackKind::Video;
        const QString convert = video
            ? QStringLiteral("videoconvert ! videoscale ! videorate ! %1").arg(rawVideoCaps(_options))
            : QStringLiteral("audioconvert ! audioresample ! %1").arg(QLatin1String(kRawAudioCaps));
        QString source;
        QString id = deviceId;
        GstElement *deviceSource = nullptr;
        if (_options.testSources) {
            if (video) {
                if (id.isEmpty())
                    id = QStringLiteral("test-camera-0");
                // The two test cameras show different pictures: an id ending in 1, such as
                // test-camera-1, selects pattern 18, other ids pattern 0.
                source = QStringLiteral("videotestsrc is-live=true pattern=%1 ! video/x-raw,format=I420")
                             .arg(id.endsWith(QLatin1Char('1')) ? 18 : 0);
            } else {
                id = QStringLiteral("test-microphone");
                source = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.1");
            }
        } else {
            refreshDevices();
            const char *klass = video ? "Video/Source" : "Audio/Source";
            for (const auto &[key, device] : _devices) {
                // An empty id takes the first device of the class in the map's key order. A given
                // id has to match exactly; there is no fall-back to another device.
                if (gst_device_has_classes(device, klass) && (id.isEmpty() || id == key)) {
                    // Stores the id really used, so that settings reports it even when the caller
                    // named no device.
                    id = key;
                    deviceSource = gst_device_create_element(device, nullptr);
                    break;
                }
            }
            if (!deviceSource) {
                *failure = video ? QStringLiteral("NotFoundError: 没有可用的摄像头")
                                 : QStringLiteral("NotFoundError: 没有可用的麦克风");
                return nullptr;
            }
        }
        GError *error = nullptr;
        const QString description = (source.isEmpty() ? QString() : source + QStringLiteral(" ! "))
            + convert + QStringLiteral(" ! appsink name=out sync=false max-buffers=2 drop=true");
        // A test source is part of the text, so the chain is complete and needs no outer pads. A
        // real device is a separate element, and the chain then needs a "sink" pad to link it to;
        // hence the flag source.isEmpty().
        GstElement *chain = gst_parse_bin_from_description(description.toUtf8().constData(),
                                                           source.isEmpty(), &error);
        if (error) {
            *failure = QString::fromUtf8(error->message);
            g_error_free(error);
            if (chain)
                gst_object_unref(chain);
            if (deviceSource)
                gst_object_unref(deviceSource);
            return nullptr;
        }
        GstElement *pipeline = gst_pipeline_new(nullptr);
        muteBus(pipeline);
        gst_bin_add(GST_BIN(pipeline), chain);
        if (deviceSource) {
            // From here the pipeline owns the device element. Both elements must be in it before
            // they can be linked.
            gst_bin_add(GST_BIN(pipeline), deviceSource);
            gst_element_link(deviceSource, chain);
        }
        // The track takes over the pipeline before the start, so a failed start is cleaned up by
        // its stop method, and the tap exists when the callback is connected.
        auto track = std::make_shared<GstTrack>(kind, id, pipeline);
        GstElement *out = gst_bin_get_by_name(GST_BIN(chain), "out");
        connectAppSink(out, track->tap());
        gst_object_unref(out);
        // Just an immediate failure is caught. Live sources normally report no preroll, or finish
        // starting later, and both count as started.
        if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            track->stop();
            *failure = video ? QStringLiteral("NotReadableError: 摄像头无法打开")
                             : QStringLiteral("NotReadableError: 麦克风无法打开");
            return nullptr;
        }
        return track;
    }

    GstPlatformOptions _options;
    std::map<QString, GstDevice *> _devices;
};

} // namespace

// Translates browser-style server entries into the URI form webrtcbin expects. Entries that do not
// fit are left out without an error, so the result may be empty.
WebrtcbinIceServers webrtcbinIceServers(const QVariantList &servers)
{
    WebrtcbinIceServers out;
    for (const QVariant &entry : servers) {
        const QVariantMap server = entry.toMap();
        const QVariant urls = server.value(QStringLiteral("urls"));
        // urls may be a single string or a list; both are brought to a list here.
        const QStringList list = urls.typeId() == QMetaType::QString
            ? QStringList{urls.toString()}
            : urls.toStringList();
        const QString user = server.value(QStringLiteral("username")).toString();
        const QString credential = server.value(QStringLiteral("credential")).toString();
        for (const QString &raw : list) {
            const QString url = raw.trimmed();
            const int colon = url.indexOf(QLatin1Char(':'));
            // Skips text without a scheme: no colon at all, or a colon in first place.
            if (colon <= 0)
                continue;
            const QString scheme = url.left(colon).toLower();
            const QString rest = url.mid(colon + 1);
            // The part before the query: "h:3478?transport=udp" gives "h:3478".
            const QString host = rest.section(QLatin1Char('?'), 0, 0);
            static const QRegularExpression blank(QStringLiteral("\\s"));
            // Refuses a missing host, a port without a host, the form with slashes after the
            // scheme, blanks and an "@". The text is pasted into a URI behind the credentials,
            // where another "@" would move the border between user and host.
            if (host.isEmpty() || host.startsWith(QLatin1Char(':'))
                || rest.startsWith(QLatin1Char('/')) || rest.contains(QLatin1Char('@'))
                || rest.contains(blank))
                continue;
            if (scheme == QLatin1String("stun")) {
                // The first usable STUN entry wins, and its query is dropped. TURN entries keep
                // theirs, since it selects the transport.
                if (out.stun.isEmpty())
                    out.stun = QStringLiteral("stun://") + host;
            } else if ((scheme == QLatin1String("turn") || scheme == QLatin1String("turns"))
                       && !user.isEmpty() && !credential.isEmpty()) {
                // User and credential are percent-encoded because ":" and "@" separate the parts
                // of the URI: a user "a:b" becomes "a%3Ab". Entries lacking either one do not get
                // here.
                out.turn.append(scheme + QStringLiteral("://")
                                + QString::fromUtf8(QUrl::toPercentEncoding(user)) + QLatin1Char(':')
                                + QString::fromUtf8(QUrl::toPercentEncoding(credential))
                                + QLatin1Char('@') + rest);
            }
        }
    }
    return out;
}

// Creating the platform does not start GStreamer; the first method that needs it does so through
// ensureInit.
std::unique_ptr<MediaPlatform> createGstPlatform(GstPlatformOptions options)
{
    return std::make_unique<GstPlatform>(std::move(options));
}

} // namespace tavro::webrtc
