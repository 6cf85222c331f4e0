#pragma once

#include <QObject>
#include <QPointer>

namespace fenra {
class AppLifecycle;
enum class AppLifecycleState;
} // namespace fenra

namespace tavro {

class SocialController;

// What a lifecycle state means for the realtime session. Only a minimised or hidden window
// sends the session to the background; a window that merely lost the focus stays in front.
enum class ForegroundStep { Stay, Pause, Resume };
ForegroundStep foregroundStep(bool inForeground, fenra::AppLifecycleState state);

// Forwards the application's lifecycle to the social controller's pause and resume. The home
// shell holds one for as long as it holds the controller.
class SocialLifecycleLink : public QObject {
    Q_OBJECT
public:
    SocialLifecycleLink(fenra::AppLifecycle *lifecycle, SocialController *social, QObject *parent = nullptr);

Q_SIGNALS:
    // After the controller was told that the window came back to the front.
    void resumed();

private:
    void onState(fenra::AppLifecycleState state);

    QPointer<SocialController> _social;
};

} // namespace tavro
