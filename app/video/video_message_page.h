#pragma once

#include "social/chat_models.h"
#include "video_resource.h"
#include "video_resource_types.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

namespace fenra {
class AppLifecycle;
enum class AppLifecycleState;
} // namespace fenra

namespace tavro {

class Clock;

// Where the bytes of a video message come from. The transcript's attachment card hands one
// that downloads through the social controller with the page's memory limit; the
// administrator console one over bytes it already holds.
class VideoBytesSource : public QObject {
    Q_OBJECT
    QML_ANONYMOUS // known to QML as the base of the sources it creates
public:
    using QObject::QObject;
    // The whole video of `attachment`; `progress` takes whole percent.
    virtual QCoro::Task<QByteArray> load(ChatAttachment attachment, VideoProgress progress) = 0;
};

// The state of the video message page: it fetches one video attachment (at most 64 MiB),
// writes it to a private temporary file and plays it. A generation orders the loads: a
// retry, or the page closing, while a load runs makes that load dispose what it made instead
// of showing it. The held resource (player and temporary folder) is disposed by the next load
// and when the page closes. The player is paused whenever the application leaves the resumed
// state. Load state and player state are announced apart (changed, playerChanged).
class VideoMessagePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A ChatAttachment; a variant because the attachment is not a QML value type.
    Q_PROPERTY(QVariant attachment READ attachmentValue WRITE setAttachmentValue NOTIFY attachmentChanged)
    Q_PROPERTY(QObject *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QObject *lifecycle READ lifecycle WRITE setLifecycle NOTIFY lifecycleChanged)
    Q_PROPERTY(QString title READ title NOTIFY attachmentChanged)
    Q_PROPERTY(tavro::VideoMessagePageState::Body body READ body NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(int progress READ progress NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool unavailable READ unavailable NOTIFY changed)
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
    Q_PROPERTY(bool retryShown READ retryShown NOTIFY changed)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
    Q_PROPERTY(QString statusSubtitle READ statusSubtitle NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(QString expandTip READ expandTip NOTIFY expandedChanged)
    Q_PROPERTY(QObject *player READ player NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY playerChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY playerChanged)
    Q_PROPERTY(qreal aspectRatio READ aspectRatio NOTIFY playerChanged)
    Q_PROPERTY(qreal sliderMaximum READ sliderMaximum NOTIFY playerChanged)
    Q_PROPERTY(qreal sliderValue READ sliderValue NOTIFY playerChanged)
    Q_PROPERTY(bool sliderEnabled READ sliderEnabled NOTIFY playerChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY playerChanged)
    Q_PROPERTY(QString playPauseTip READ playPauseTip NOTIFY playerChanged)

public:
    // What the page's body shows.
    enum class Body { LoadingBody, FailedBody, PlayerErrorBody, VideoBody };
    Q_ENUM(Body)

    // The widest the video is drawn unless expanded.
    static constexpr qreal kMaxVideoWidth = 960;
    // How long the player may take to initialise.
    static constexpr qint64 kInitTimeoutMs = 20000;

    // What a page plays and with what. The clock and the lifecycle may be null: the system
    // clock, and an application always in front.
    struct Inputs {
        ChatAttachment attachment;
        VideoBytesLoader loadBytes;
        VideoResourceFactory createResource;
        Clock *clock = nullptr;
        fenra::AppLifecycle *lifecycle = nullptr;
    };

    explicit VideoMessagePageState(QObject *parent = nullptr);
    ~VideoMessagePageState() override;

    // Opens the page: listens to the lifecycle and starts the first load. Once.
    void open(Inputs inputs);
    // Opens the page from its QML properties: the attachment, the bytes of `source` and the
    // registered video player.
    Q_INVOKABLE void open();
    // Runs another load (the retry buttons).
    Q_INVOKABLE void retry();
    // Play or pause; at the end, play starts again from the beginning.
    Q_INVOKABLE void toggle();
    // Moves to `positionMs`, rounded to whole milliseconds.
    Q_INVOKABLE void seek(qreal positionMs);
    // The page goes: a running load drops its result, the held resource is disposed without
    // waiting. Also run by the destructor.
    Q_INVOKABLE void close();

    const ChatAttachment &attachment() const { return _inputs.attachment; }
    void setAttachment(const ChatAttachment &attachment);
    QVariant attachmentValue() const { return QVariant::fromValue(_inputs.attachment); }
    void setAttachmentValue(const QVariant &attachment) { setAttachment(attachment.value<ChatAttachment>()); }
    QObject *source() const { return _source; }
    void setSource(QObject *source);
    QObject *lifecycle() const;
    void setLifecycle(QObject *lifecycle);

    QString title() const { return _inputs.attachment.filename(); }
    Body body() const;
    bool loading() const { return _loading; }
    int progress() const { return _progress; }
    const QString &errorText() const { return _errorText; }
    bool unavailable() const { return _unavailable; }
    bool canRetry() const { return _canRetry; }
    bool retryShown() const;
    QString statusTitle() const;
    QString statusSubtitle() const;
    bool expanded() const { return _expanded; }
    void setExpanded(bool expanded);
    QString expandTip() const;
    QObject *player() const;
    quint64 generation() const { return _generation; }
    const VideoResourcePtr &resource() const { return _resource; }

    video_player::PlayerValue playerValue() const;
    bool playing() const { return playerValue().playing; }
    bool buffering() const { return playerValue().buffering; }
    qreal aspectRatio() const { return displayAspectRatio(playerValue().aspectRatio); }
    qreal sliderMaximum() const;
    qreal sliderValue() const;
    bool sliderEnabled() const { return playerValue().durationMs > 0; }
    QString timeText() const;
    QString playPauseTip() const;

    // "<whole minutes>:<seconds, two digits>"; minutes do not wrap at an hour.
    static QString clockText(qint64 durationMs);
    // The player's aspect ratio, or 16:9 when it is not above 0.
    static qreal displayAspectRatio(double reported);

    QCoro::Task<void> _load();

Q_SIGNALS:
    void attachmentChanged();
    void sourceChanged();
    void lifecycleChanged();
    void expandedChanged();
    void changed();
    void playerChanged();

private:
    void _onLifecycle(fenra::AppLifecycleState state);
    void _hold(VideoResourcePtr resource);
    VideoResourcePtr _release();
    void _fail(std::exception_ptr failure);
    bool _current(quint64 generation) const { return !_closed && generation == _generation; }

    Inputs _inputs;
    QPointer<QObject> _source;
    QPointer<fenra::AppLifecycle> _lifecycle;
    QMetaObject::Connection _lifecycleConnection;
    QMetaObject::Connection _playerConnection;
    VideoResourcePtr _resource;
    VideoResourcePtr _making; // made by the running load, not shown yet
    QString _errorText;
    bool _unavailable = false;
    bool _loading = true;
    bool _expanded = false;
    bool _canRetry = true;
    int _progress = 0;
    quint64 _generation = 0;
    bool _opened = false;
    bool _closed = false;
};

} // namespace tavro
