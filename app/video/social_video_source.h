#pragma once

#include "video_message_page.h"

#include "social/social_controller.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// The transcript's video source: the whole video through the controller's download, held in
// memory up to the page's limit, with its progress.
class SocialVideoSource : public VideoBytesSource {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::SocialController *social READ social WRITE setSocial NOTIFY socialChanged)
public:
    using VideoBytesSource::VideoBytesSource;

    SocialController *social() const { return _social; }
    void setSocial(SocialController *social)
    {
        if (_social == social)
            return;
        _social = social;
        Q_EMIT socialChanged();
    }

    QCoro::Task<QByteArray> load(ChatAttachment attachment, VideoProgress progress) override;

Q_SIGNALS:
    void socialChanged();

private:
    QPointer<SocialController> _social;
};

} // namespace tavro
